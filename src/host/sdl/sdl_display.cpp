/*
 * Answers questions about the display behind an SDL window and works on it directly where SDL does
 * not. The X calls go through SDL's own connection, with functions looked up in libX11 at run time
 * and the library handle released before returning. Where a question cannot be answered, the
 * functions return the value that leaves the matter to SDL: true for acceleration and a window
 * manager, false for placing, -1 for the descriptor. useOnlyRealDisplays() stands apart, since it
 * sets a hint that SDL reads when video starts.
 */
#include "host/sdl/sdl_display.h"

#include <poll.h>

#include <SDL_syswm.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace zax {

namespace {

// Unset, empty, "0" and "false" mean no; any other value means yes.
bool glForcedToSoftware() {
    const char* v = SDL_getenv("LIBGL_ALWAYS_SOFTWARE");
    return v && *v && std::strcmp(v, "0") != 0 && std::strcmp(v, "false") != 0;
}

// libX11 is loaded already when SDL drives an X display; asking it for
// the function keeps the game free of a link to it.
bool xServerHasGpuExtensions(Display* display) {
    void* lib = SDL_LoadObject("libX11.so.6");
    if (!lib) return true;
    using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
    auto query = reinterpret_cast<QueryExtension>(SDL_LoadFunction(lib, "XQueryExtension"));
    bool gpu = !query; // cannot tell: let the renderer decide
    // One of the three extensions is enough. The numbers the query fills in are required by its
    // signature but not used.
    for (const char* name : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode = 0, event = 0, error = 0;
        if (query && query(display, name, &opcode, &event, &error)) gpu = true;
    }
    SDL_UnloadObject(lib);
    return gpu;
}

} // namespace

bool displayMayAccelerate(SDL_Window* window) {
    if (glForcedToSoftware()) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    // The extension test makes sense only for X; other drivers are taken as able to accelerate.
    if (!driver || std::strcmp(driver, "x11") != 0) return true;
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo fails unless the caller has filled in the version it was built against.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    return xServerHasGpuExtensions(info.info.x11.display);
}

bool displayHasWindowManager(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return true;
    void* lib = SDL_LoadObject("libX11.so.6");
    if (!lib) return true;
    using InternAtom = Atom (*)(Display*, const char*, int);
    using GetProperty = int (*)(Display*, Window, Atom, long, long, int, Atom, Atom*, int*,
                                unsigned long*, unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    using Root = Window (*)(Display*);
    auto intern = reinterpret_cast<InternAtom>(SDL_LoadFunction(lib, "XInternAtom"));
    auto get = reinterpret_cast<GetProperty>(SDL_LoadFunction(lib, "XGetWindowProperty"));
    auto release = reinterpret_cast<Free>(SDL_LoadFunction(lib, "XFree"));
    auto root = reinterpret_cast<Root>(SDL_LoadFunction(lib, "XDefaultRootWindow"));
    bool managed = true; // cannot tell: let SDL try
    if (intern && get && release && root) {
        Display* d = info.info.x11.display;
        // The last argument asks for the atom only if it exists already. A result of 0 means no
        // client has ever named it on this server, so no window manager has announced itself.
        Atom check = intern(d, "_NET_SUPPORTING_WM_CHECK", 1);
        managed = false;
        if (check != 0) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            // The call returns 0 even when the root window lacks the property, so the item count
            // decides. One 32-bit unit is read, since only presence matters, and the property is
            // left in place.
            if (get(d, root(d), check, 0, 1, 0, AnyPropertyType, &type, &format, &items, &after,
                    &data) == 0) {
                managed = items > 0;
                // Xlib allocated this buffer, so it has to go back through XFree.
                if (data) release(data);
            }
        }
    }
    SDL_UnloadObject(lib);
    return managed;
}

bool placeWindowUnmanaged(SDL_Window* window, const SDL_Rect& where) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    void* lib = SDL_LoadObject("libX11.so.6");
    if (!lib) return false;
    using MoveResize = int (*)(Display*, Window, int, int, unsigned, unsigned);
    using Raise = int (*)(Display*, Window);
    using Flush = int (*)(Display*);
    auto move = reinterpret_cast<MoveResize>(SDL_LoadFunction(lib, "XMoveResizeWindow"));
    auto raise = reinterpret_cast<Raise>(SDL_LoadFunction(lib, "XRaiseWindow"));
    auto flush = reinterpret_cast<Flush>(SDL_LoadFunction(lib, "XFlush"));
    // All three functions must be found before any is called, so a false result means the window
    // was not touched.
    bool done = move && raise && flush;
    if (done) {
        Display* d = info.info.x11.display;
        move(d, info.info.x11.window, where.x, where.y, static_cast<unsigned>(where.w),
             static_cast<unsigned>(where.h));
        raise(d, info.info.x11.window);
        // Xlib buffers requests; without the flush the move and raise could sit in the client
        // until something else sends them. True therefore means sent, not yet carried out.
        flush(d);
    }
    SDL_UnloadObject(lib);
    return done;
}

int displayEventFd(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return -1;
    // The descriptor belongs to SDL's connection: callers may poll it but must not close it.
    return ConnectionNumber(info.info.x11.display);
}

void waitForDisplayEvent(int fd, int ms) {
    if (fd < 0) {
        // With a null event SDL waits without taking anything off the queue.
        SDL_WaitEventTimeout(nullptr, ms);
        return;
    }
    SDL_PumpEvents(); // what the connection has read already is not on the socket
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    // Traffic on the connection or a signal ends this wait early, and neither guarantees an SDL
    // event, so the caller has to check the queue and the time again.
    pollfd display{fd, POLLIN, 0};
    ::poll(&display, 1, ms);
}

// SDL falls back to drivers that show nothing (offscreen, dummy) when no
// display can be reached; a program that nobody can see should say so
// instead.
void useOnlyRealDisplays() {
    // An explicit choice in the environment wins, even if it names a driver that shows nothing.
    if (SDL_getenv("SDL_VIDEODRIVER")) return;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        // Without a runtime directory the Wayland library only complains.
        if (name == "wayland" && !SDL_getenv("XDG_RUNTIME_DIR")) continue;
        // The names keep SDL's own order, and SDL tries a comma-separated list from the left.
        drivers += (drivers.empty() ? "" : ",") + name;
    }
    // "none" matches no driver, so with nothing left in the list starting video fails instead of
    // falling back.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.empty() ? "none" : drivers.c_str());
}

} // namespace zax
