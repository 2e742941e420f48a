// Runs the terminal backend for the tests that drive it in tmux: draws a
// known picture on the emulated screen, then writes every key code it gets
// to a file, one per line in hex, until it gets 'q' (exit status 0, and
// "terminal_probe: done" on the user's normal screen) or 'a' (abort, a
// crash signal). On 'c' it puts the terminal back as at the end, writes
// "closed" and stays on, doing nothing, until a signal ends it.
//
// usage: terminal_probe OUTPUT [kit|poll|frames|pause|hold|flicker]
//
// With "pause", after the picture a tone of 120 s and then a pause of
// 120 s wait in turn, each followed by the line "waited"; then the keys.
//
// With "hold", once the picture is shown the probe writes "holding" and
// reads nothing for 2 s, so keys typed wait in the terminal; then the keys.
//
// With "flicker", before the picture 500 frames, each a different digit at
// row 1 column 1, are shown by pauses of 1 ms, between the lines "flicker"
// and "flickered N" (N the milliseconds they took).
//
// With TERMINAL_PROBE_JOB set, the probe runs as a job of a job-control
// shell does: in a process group of its own, the terminal's foreground
// one, under a parent that waits for it and exits as it did. Only such a
// job is stopped by SIGTSTP (the kernel ignores it for a group without a
// parent in the session outside it, as a script's commands are).
//
// With "frames" five frames come first, each a different face or card suit
// (code page 437 bytes 1 to 5: ☺☻♥♦♣) at row 1 column 1, shown by a pause
// or a tone of 30 ms in turn, as an exploding window shows its frames.
//
// With "poll" the keys are taken as a busy job takes them: it polls the
// keyboard between short pieces of work and never waits for a key.
//
// With "kit" the picture is two kit windows instead, and the keys are read
// through DOS console input (dos_getch), one character per line in
// decimal, an extended key as 0 and then its scan code:
// a double-line window from row 3 column 5 to row 12 column 45 titled
// " Probe " with "KIT WINDOW" at its interior row 1 column 2, and over it a
// single-line window from row 8 column 30 to row 14 column 60 with a
// shadow and "SECOND" at its interior row 1 column 1.
//
// The picture: 'A' at row 0 column 0 and 'Z' at row 24 column 79 (the
// corners of the 80 by 25 screen); a double-line box from row 2 column 10
// to row 6 column 40 with "PROBE" and the four shades and blocks inside;
// a single-line box sample on row 8; "COLOUR" in yellow on blue and
// "REVERSE" in black on light grey; the cursor at row 12 column 5.
#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend.h"
#include "dos.h"
#include "keyboard.h"
#include "keys.h"
#include "kit.h"
#include "machine.h"
#include "screen.h"

namespace {

void text(ScreenBuffer& screen, int row, int col, const char* s, uint8_t attr) {
  for (; *s != '\0'; ++s) screen.put(row, col++, static_cast<uint8_t>(*s), attr);
}

void draw(ScreenBuffer& screen) {
  screen.fill(' ', 0x07);
  screen.put(0, 0, 'A', 0x07);
  screen.put(24, 79, 'Z', 0x07);
  const int top = 2, left = 10, bottom = 6, right = 40;
  for (int col = left; col <= right; ++col) {
    screen.put(top, col, 0xCD, 0x1F);
    screen.put(bottom, col, 0xCD, 0x1F);
  }
  for (int row = top; row <= bottom; ++row) {
    screen.put(row, left, 0xBA, 0x1F);
    screen.put(row, right, 0xBA, 0x1F);
  }
  screen.put(top, left, 0xC9, 0x1F);
  screen.put(top, right, 0xBB, 0x1F);
  screen.put(bottom, left, 0xC8, 0x1F);
  screen.put(bottom, right, 0xBC, 0x1F);
  for (int row = top + 1; row < bottom; ++row)
    for (int col = left + 1; col < right; ++col) screen.put(row, col, ' ', 0x1F);
  text(screen, 4, 12, "PROBE", 0x1F);
  const uint8_t shades[] = {0xB0, 0xB1, 0xB2, 0xDB};
  for (int i = 0; i < 4; ++i) screen.put(4, 20 + i, shades[i], 0x1F);
  const uint8_t single[] = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};
  for (int i = 0; i < 6; ++i) screen.put(8, 10 + i, single[i], 0x07);
  text(screen, 10, 10, "COLOUR", 0x1E);
  text(screen, 11, 10, "REVERSE", 0x70);
  screen.cursor_row = 12;
  screen.cursor_col = 5;
  screen.cursor_visible = true;
}

[[noreturn]] void run_kit_windows(FILE* out) {
  kit_video_init();
  std::fprintf(out, "mode %d rows %d\n", kit_video_mode(), kit_video_rows());
  kit_open_window(3, 5, 12, 45, 1, 0x1F, 0x1F);
  kit_window_title(" Probe ", 0x1E);
  kit_print(1, 2, 0x1F, "KIT WINDOW");
  kit_open_window(8, 30, 14, 60, 0, 0x70, 0x70);
  kit_window_shadow(0x08);
  kit_print(1, 1, 0x70, "SECOND");
  for (;;) {
    int ch = dos_getch();
    std::fprintf(out, "%d\n", ch);
    if (ch == 'q') {
      std::fclose(out);
      dos_exit(0);
    }
  }
}

}  // namespace

// Forks; the parent waits for the child and ends as it ended, the child
// goes on as the foreground job.
void become_a_job() {
  pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    signal(SIGTTOU, SIG_DFL);
    return;
  }
  setpgid(child, child);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(STDIN_FILENO, getpgrp());
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

int main(int argc, char** argv) {
  if (std::getenv("TERMINAL_PROBE_JOB")) become_a_job();
  std::string mode = argc == 3 ? argv[2] : "";
  bool kit = mode == "kit", poll = mode == "poll", frames = mode == "frames", pause_mode = mode == "pause",
       flicker = mode == "flicker", hold = mode == "hold";
  if (argc != 2 && !kit && !poll && !frames && !pause_mode && !flicker && !hold) {
    std::fputs("usage: terminal_probe OUTPUT [kit|poll|frames|pause|hold|flicker]\n", stderr);
    return 2;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  std::setvbuf(out, nullptr, _IOLBF, 0);
  std::fprintf(out, "pid %d\n", static_cast<int>(getpid()));
  if (kit) run_kit_windows(out);

  Backend& backend = machine::backend();  // a terminal too small ends here
  ScreenBuffer& screen = machine::screen();
  KeyboardBuffer& keys = machine::keyboard();
  std::fprintf(out, "mode %d rows %d\n", backend.video_mode(), backend.rows());
  if (frames) {
    for (uint8_t frame = 1; frame <= 5; ++frame) {
      screen.put(1, 1, frame, 0x07);
      if (frame % 2) backend.delay(30, screen);
      else backend.tone(440, 30, screen);
    }
  }
  if (flicker) {
    std::fprintf(out, "flicker\n");
    uint64_t start = backend.now_ms();
    for (int frame = 0; frame < 500; ++frame) {
      screen.put(1, 1, static_cast<uint8_t>('0' + frame % 10), 0x07);
      backend.delay(1, screen);
    }
    std::fprintf(out, "flickered %llu\n", static_cast<unsigned long long>(backend.now_ms() - start));
  }
  draw(screen);
  if (hold) {
    backend.delay(20, screen);  // the picture is shown
    std::fprintf(out, "holding\n");
    // A signal cuts a sleep short: the clock says when the time is up.
    uint64_t until = backend.now_ms() + 2000;
    while (backend.now_ms() < until) usleep(10000);
  }
  if (pause_mode) {
    backend.tone(440, 120000, screen);
    std::fprintf(out, "waited\n");
    backend.delay(120000, screen);
    std::fprintf(out, "waited\n");
  }
  for (;;) {
    if (poll) {
      backend.poll_keys(keys, screen);
      usleep(1000);
    } else {
      backend.wait_for_key(keys, screen);
    }
    while (!keys.empty()) {
      uint16_t code = keys.pop();
      std::fprintf(out, "%04X\n", code);
      if (code == key::for_char('q')) {
        std::fclose(out);
        dos_print_after_exit("terminal_probe: done\n");
        machine::exit(0);
      }
      if (code == key::for_char('a')) std::abort();
      if (code == key::for_char('c')) {
        backend.shutdown(0, screen);
        std::fprintf(out, "closed\n");
        for (;;) pause();
      }
    }
  }
}
