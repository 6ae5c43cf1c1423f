// The start-up peer: the least an SDL2 program does to show an 800x600 window with
// pixels in its top band, where our program writes its banner. It fills the band's
// text area white in one rectangle, presents, and then only answers the window system
// until Q, ESC or closing the window ends it.
#include <SDL.h>

namespace {

void paint(SDL_Window *window) {
    SDL_Surface *surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    const SDL_Rect band{90, 4, 620, 19}; // where the banner's text lies
    SDL_FillRect(surface, &band, SDL_MapRGB(surface->format, 255, 255, 255));
    SDL_UpdateWindowSurface(window);
}

bool ends(const SDL_Event &e) {
    if (e.type == SDL_QUIT) return true;
    if (e.type != SDL_KEYDOWN) return false;
    return e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_q;
}

} // namespace

int main(int, char **) {
    // The window surface in plain memory: otherwise SDL tries a GL renderer for it and
    // makes the window afresh, a second window and tens of milliseconds.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Log("bare_window: %s", SDL_GetError());
        return 1;
    }
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) {
        SDL_Log("bare_window: no display");
        SDL_Quit();
        return 1;
    }
    SDL_Window *window = SDL_CreateWindow("bare_window", 350, 250, 800, 600, 0);
    if (window == nullptr) {
        SDL_Log("bare_window: %s", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    paint(window);
    SDL_Event e;
    while (SDL_WaitEvent(&e) && !ends(e))
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) paint(window);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
