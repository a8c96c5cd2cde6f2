// The baseline process of the main-window benchmark: opens an SDL window of the given size with a
// renderer, presents once, and tells its parent through the given descriptor that the picture is
// shown. Links SDL and nothing else, so that its start-up is what any SDL program pays. Given a
// frame period, it then stays idle as a game on which nothing changes would: it polls the
// window's events and sleeps until a frame is due, a frame being due once more than the period has
// passed since the last one, and presents nothing.
//
//   bench_empty_window_process WIDTH HEIGHT [PERIOD_MS] FD
#include <SDL.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) return 2;
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), fd = std::atoi(argv[argc - 1]);
    const int period = argc == 5 ? std::atoi(argv[3]) : -1;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("empty", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (!renderer) return 1;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    const char done = 1;
    if (write(fd, &done, 1) != 1) return 1;
    // The parent ends the process once it has read the time, or measured the idle loop; nothing
    // more belongs to the measure.
    if (period < 0) pause();
    Uint32 last = SDL_GetTicks();
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        const Uint32 now = SDL_GetTicks();
        if (now - last > static_cast<Uint32>(period))
            last = now;  // a frame, with nothing to draw
        else
            SDL_Delay(last + static_cast<Uint32>(period) + 1 - now);
    }
}
