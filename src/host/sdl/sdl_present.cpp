/*
 * Copies finished pictures into an X window over a second connection, on a thread of its own.
 * PictureSender::start loads the X libraries, opens the connection, checks the pixel format, tries
 * shared memory and only then launches run. The thread takes frames from the exchange, copies
 * their changed rows into one image kept between frames and puts them into the window, until the
 * exchange is closed. With shared memory the server reads that image after the request has gone
 * out, so settle has to come before the image is written again or released.
 */
#include "host/sdl/sdl_present.h"

#include <pthread.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "host/sdl/sdl_priority.h"

namespace zax {

namespace {

// Xlib hands its error handler no user data, so the result travels back to start through this
// global.
std::atomic<bool> xRefused{false};

// Xlib's default handler ends the program on a protocol error; this one notes it and lets start go
// on. Xlib ignores the return value.
int noteXError(Display*, XErrorEvent*) {
    xRefused = true;
    return 0;
}

// A channel's shift, for a mask of 8 contiguous bits; -1 otherwise.
int channelShift(unsigned long mask) {
    // 0xFF0000 has 16 trailing zeros and leaves 0xFF, so its shift is 16; a 10-bit mask leaves
    // 0x3FF and gives -1. Zero is turned away first, as its count would be the full width of the
    // type, and shifting by that is undefined.
    if (mask == 0) return -1;
    const int shift = std::countr_zero(mask);
    return (mask >> shift) == 0xFF ? shift : -1;
}

} // namespace

// libX11 and libXext as SDL loads them for an X display: the game keeps no
// link to either.
struct PictureSender::Xlib {
    void* x11 = nullptr;
    void* xext = nullptr;
    Display* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(Display*) = nullptr;
    char* (*displayString)(Display*) = nullptr;
    int (*getWindowAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
    GC (*createGc)(Display*, Drawable, unsigned long, XGCValues*) = nullptr;
    int (*freeGc)(Display*, GC) = nullptr;
    int (*setClipRectangles)(Display*, GC, int, int, XRectangle*, int, int) = nullptr;
    int (*putImage)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned,
                    unsigned) = nullptr;
    XImage* (*createImage)(Display*, Visual*, unsigned, int, int, char*, unsigned, unsigned, int,
                           int) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    int (*flush)(Display*) = nullptr;
    Bool (*checkTypedEvent)(Display*, int, XEvent*) = nullptr;
    XErrorHandler (*setErrorHandler)(XErrorHandler) = nullptr;
    Bool (*shmQuery)(Display*) = nullptr;
    XImage* (*shmCreateImage)(Display*, Visual*, unsigned, int, char*, XShmSegmentInfo*, unsigned,
                              unsigned) = nullptr;
    Bool (*shmAttach)(Display*, XShmSegmentInfo*) = nullptr;
    Bool (*shmDetach)(Display*, XShmSegmentInfo*) = nullptr;
    Bool (*shmPutImage)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned,
                        Bool) = nullptr;
    int (*shmEventBase)(Display*) = nullptr;

    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    bool shm = false;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    int completion = 0; // the event type that says the server has read a shared image
    int unread = 0;     // puts from shared memory whose completion has not come yet

    // Waits, where need be, until the server has read the shared image, so
    // that it can be drawn into again: mostly it has, by the next picture.
    void settle() {
        XEvent e;
        // Takes the completions that have already come, without waiting for more.
        while (unread > 0 && checkTypedEvent(display, completion, &e))
            --unread;
        if (unread == 0) return;
        sync(display, False); // every request done: the completions are in
        while (checkTypedEvent(display, completion, &e)) {
        }
        unread = 0;
    }

    // The image goes first, because releasing it still talks to the display, and the libraries
    // last, because the functions called here live in them.
    ~Xlib() {
        dropImage();
        if (gc) freeGc(display, gc);
        if (display) closeDisplay(display);
        if (xext) SDL_UnloadObject(xext);
        if (x11) SDL_UnloadObject(x11);
    }

    template <class F> bool load(void* lib, F& f, const char* name) {
        f = reinterpret_cast<F>(SDL_LoadFunction(lib, name));
        return f != nullptr;
    }

    // One missing function fails the whole load; the destructor then unloads whichever library did
    // open.
    bool loadAll() {
        x11 = SDL_LoadObject("libX11.so.6");
        xext = SDL_LoadObject("libXext.so.6");
        if (!x11 || !xext) return false;
        return load(x11, openDisplay, "XOpenDisplay") && load(x11, closeDisplay, "XCloseDisplay") &&
               load(x11, displayString, "XDisplayString") &&
               load(x11, getWindowAttributes, "XGetWindowAttributes") &&
               load(x11, createGc, "XCreateGC") && load(x11, freeGc, "XFreeGC") &&
               load(x11, setClipRectangles, "XSetClipRectangles") &&
               load(x11, putImage, "XPutImage") && load(x11, createImage, "XCreateImage") &&
               load(x11, sync, "XSync") && load(x11, flush, "XFlush") &&
               load(x11, checkTypedEvent, "XCheckTypedEvent") &&
               load(x11, setErrorHandler, "XSetErrorHandler") &&
               load(xext, shmQuery, "XShmQueryExtension") &&
               load(xext, shmCreateImage, "XShmCreateImage") &&
               load(xext, shmAttach, "XShmAttach") && load(xext, shmDetach, "XShmDetach") &&
               load(xext, shmPutImage, "XShmPutImage") &&
               load(xext, shmEventBase, "XShmGetEventBase");
    }

    void dropImage() {
        if (!image) return;
        if (shm) {
            settle();
            // The server has to be done reading and have handled the detach before the memory is
            // unmapped on this side, hence settle before and sync after.
            shmDetach(display, &segment);
            sync(display, False);
            shmdt(segment.shmaddr);
            image->data = nullptr;
        } else {
            std::free(image->data);
            // XDestroyImage frees a data pointer that isn't null, so leaving it set would free the
            // pixels twice.
            image->data = nullptr;
        }
        XDestroyImage(image);
        image = nullptr;
    }

    // An image of the window's size in shared memory, else in ours.
    bool makeImage(int w, int h) {
        dropImage();
        const auto uw = static_cast<unsigned>(w), uh = static_cast<unsigned>(h);
        if (shm) {
            // Created without pixels: the image works out its own line length, and the segment is
            // then sized from that.
            image = shmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                                   &segment, uw, uh);
            if (!image) return false;
            const auto bytes = static_cast<std::size_t>(image->bytes_per_line) * uh;
            segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            void* at =
                segment.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(segment.shmid, nullptr, 0);
            // shmat reports failure as -1 cast to a pointer, not as null, and a failed shmget is
            // given the same value, so one test covers both. Only a segment that was really made
            // is removed.
            if (at == reinterpret_cast<void*>(-1)) {
                if (segment.shmid >= 0) shmctl(segment.shmid, IPC_RMID, nullptr);
                XDestroyImage(image);
                image = nullptr;
                return false;
            }
            segment.shmaddr = image->data = static_cast<char*>(at);
            segment.readOnly = False;
            // The sync has the server handle the attach before the segment is marked for removal,
            // and brings a refusal back while start's error handler is still in place.
            shmAttach(display, &segment);
            sync(display, False);
            // Gone once both sides let go of it, however the game ends.
            shmctl(segment.shmid, IPC_RMID, nullptr);
            return true;
        }
        // The final 0 lets Xlib work out the line length, padded to 32 bits, and the buffer
        // follows from it: 640 by 480 at 32 bits a pixel gives 2560 bytes a line and 1228800 in
        // all.
        image = createImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, uw,
                            uh, 32, 0);
        if (!image) return false;
        image->data =
            static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * uh));
        if (!image->data) {
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        return true;
    }
};

PictureSender::PictureSender() = default;

PictureSender::~PictureSender() {
    stop();
}

bool PictureSender::start(SDL_Window* window, PixelPacker& packer) {
    SDL_SysWMinfo info;
    // SDL reads the version to know which layout of the struct the caller has, so it must be
    // filled in before the query.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    auto lib = std::make_unique<Xlib>();
    if (!lib->loadAll()) return false;
    lib->display = lib->openDisplay(lib->displayString(info.info.x11.display));
    if (!lib->display) return false;
    lib->window = info.info.x11.window;
    XWindowAttributes a{};
    if (!lib->getWindowAttributes(lib->display, lib->window, &a) || !a.visual) return false;
    const int r = channelShift(a.visual->red_mask), g = channelShift(a.visual->green_mask),
              b = channelShift(a.visual->blue_mask);
    // SDL may take a DirectColor visual, whose colour maps it sets to
    // ramps: its pixels are then as a TrueColor visual's.
    if ((a.visual->c_class != TrueColor && a.visual->c_class != DirectColor) || r < 0 || g < 0 ||
        b < 0)
        return false;
    lib->visual = a.visual;
    lib->depth = a.depth;
    lib->gc = lib->createGc(lib->display, lib->window, 0, nullptr);
    if (!lib->gc) return false;
    // Shared memory only works with a server on this machine, which says
    // so by refusing the attach: tried here, while this thread is the only
    // one talking to the display through this connection.
    lib->shm = lib->shmQuery(lib->display);
    // The server assigns an extension's event numbers at run time, so the type is a base plus a
    // fixed offset.
    if (lib->shm) lib->completion = lib->shmEventBase(lib->display) + ShmCompletion;
    if (lib->shm) {
        xRefused = false;
        XErrorHandler before = lib->setErrorHandler(noteXError);
        // At least 1 by 1, since a segment of zero bytes can't be created.
        bool made = lib->makeImage(std::max(a.width, 1), std::max(a.height, 1));
        lib->sync(lib->display, False);
        // The handler holds for the whole process, so the old one returns once the sync has
        // brought in any error from the attach.
        lib->setErrorHandler(before);
        if (!made || xRefused) {
            // makeImage doesn't see a refusal and returns true, so its image is taken apart here.
            // With shm then false, the call below makes a plain one.
            if (made && xRefused) {
                lib->shmDetach(lib->display, &lib->segment);
                lib->sync(lib->display, False);
                shmdt(lib->segment.shmaddr);
                lib->image->data = nullptr;
                XDestroyImage(lib->image);
                lib->image = nullptr;
            }
            lib->shm = false;
        }
    }
    if (!lib->image && !lib->makeImage(std::max(a.width, 1), std::max(a.height, 1))) return false;
    // run copies 32-bit pixels with memcpy and converts nothing, so the image must take four bytes
    // a pixel, lowest byte first.
    if (lib->image->bits_per_pixel != 32 || lib->image->byte_order != LSBFirst) return false;
    packer.redShift = r;
    packer.greenShift = g;
    packer.blueShift = b;
    // The bits no channel uses: masks 0xFF0000, 0xFF00 and 0xFF leave 0xFF000000.
    packer.opaque = ~static_cast<std::uint32_t>(a.visual->red_mask | a.visual->green_mask |
                                                a.visual->blue_mask);
    sharedMemory = lib->shm;
    // Must be set before the thread starts, as run dereferences it straight away.
    x = std::move(lib);
    thread = std::thread([this] { run(); });
    return true;
}

void PictureSender::stop() {
    // Not joinable when start never launched the thread or stop has already run, so a second call,
    // such as the destructor's, does no harm. The connection goes only after the join, because run
    // uses it to the end.
    if (thread.joinable()) {
        frames.close();
        thread.join();
    }
    x.reset();
}

void PictureSender::run() {
    pthread_setname_np(pthread_self(), "zaxball-send");
    priority = raiseThisThread(sendingThreadPriority);
    Xlib& l = *x;
    std::vector<XRectangle> rects;
    while (const Frame* f = frames.take()) {
        if (f->width <= 0 || f->height <= 0) continue;
        bool whole = f->changed.all;
        // A new image holds none of the earlier rows, so the whole frame is copied, whatever it
        // lists as changed. If no image can be made, the frame is dropped and the next one tries
        // again.
        if (!l.image || l.image->width != f->width || l.image->height != f->height) {
            if (!l.makeImage(f->width, f->height)) continue;
            whole = true;
        }
        const auto runs = whole ? RowSet{true, {}}.runs(f->height) : f->changed.runs(f->height);
        if (runs.empty()) continue;
        const auto rowBytes = static_cast<std::size_t>(f->width) * 4;
        if (l.shm) l.settle();
        rects.clear();
        for (auto [y0, y1] : runs) {
            // Row by row, because a line of the image may be longer than the frame's width times
            // four.
            for (int y = y0; y < y1; ++y)
                std::memcpy(l.image->data + static_cast<std::size_t>(y) * l.image->bytes_per_line,
                            f->pixels.data() + static_cast<std::size_t>(y) * f->width, rowBytes);
            rects.push_back(XRectangle{0, static_cast<short>(y0),
                                       static_cast<unsigned short>(f->width),
                                       static_cast<unsigned short>(y1 - y0)});
        }
        const int top = runs.front().first, bottom = runs.back().second;
        // YXBanded promises the server rectangles sorted from top to bottom, so the runs have to
        // come in rising order.
        l.setClipRectangles(l.display, l.gc, 0, 0, rects.data(), static_cast<int>(rects.size()),
                            YXBanded);
        // Runs 10 to 20 and 50 to 60, ends excluded, become one put of 50 rows from row 10, and
        // the clip keeps rows 20 to 49 from being drawn.
        const auto w = static_cast<unsigned>(f->width), h = static_cast<unsigned>(bottom - top);
        // The server says when it has read a shared image, and the next
        // picture waits for that only if it comes first; a plain image is
        // copied into the request at once.
        if (l.shm) {
            // The final True asks for the completion event that settle counts off against unread.
            l.shmPutImage(l.display, l.window, l.gc, l.image, 0, top, 0, top, w, h, True);
            ++l.unread;
        } else {
            l.putImage(l.display, l.window, l.gc, l.image, 0, top, 0, top, w, h);
        }
        // Xlib buffers requests; without the flush the picture could sit there until the next
        // frame.
        l.flush(l.display);
        // Relaxed is enough for a plain count that no other data depends on.
        sent.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace zax
