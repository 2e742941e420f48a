#include "terminal_screen.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <langinfo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "cp437.h"
#include "terminal_charset.h"
#include "terminal_terminfo.h"

namespace {

// ESC alone is told from the start of a key's escape sequence by a pause;
// 25 ms is long enough for a sequence sent in one piece over ssh, and too
// short for a person to notice.
constexpr int escape_delay_ms = 25;

// A terminfo string capability, or empty when the terminal lacks it. The
// padding it may ask for ("$<50>") is left out: it is written as it is.
std::string capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string text = value;
  for (size_t at; (at = text.find("$<")) != std::string::npos;) {
    size_t end = text.find('>', at);
    if (end == std::string::npos) break;
    text.erase(at, end - at + 1);
  }
  return text;
}

// A terminal without an alternate screen keeps the program's last picture
// on its one screen; it is cleared at the end, in the default colours.
std::string clear_without_alternate_screen() {
  if (!capability("rmcup").empty()) return {};
  return capability("sgr0") + capability("clear");
}

}  // namespace

std::unique_ptr<TerminalScreen> TerminalScreen::open(FILE* out, FILE* in, bool colour, std::string* error) {
  // Whatever the program printed before must not turn up later inside the
  // alternate screen.
  fflush(out);
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    *error = "TERM is not set, so the terminal type is not known";
    return nullptr;
  }
  switch (terminal_fitness(term, fileno(out))) {
    case TerminalFitness::usable: break;
    case TerminalFitness::unknown_type:
      *error = std::string("the terminal type '") + term + "' is not known";
      return nullptr;
    case TerminalFitness::no_cursor_addressing:
      // TERM=dumb: the program would run on with nothing of it to be seen.
      *error = std::string("the terminal type '") + term + "' cannot place the cursor";
      return nullptr;
  }
  // The size the terminal reports wins over LINES and COLUMNS left in the
  // environment by a shell, which go stale when the window is resized.
  use_tioctl(TRUE);
  SCREEN* s = newterm(nullptr, out, in);
  if (s == nullptr) {
    *error = std::string("the terminal type '") + term + "' is not known";
    return nullptr;
  }
  std::unique_ptr<TerminalScreen> self(new TerminalScreen);
  self->screen_ = s;
  self->out_ = out;
  self->unicode_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  set_term(s);
  set_escdelay(escape_delay_ms);
  raw();  // Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z reach the program as characters
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  wtimeout(stdscr, 0);
  if (colour && has_colors() && start_color() == OK) {
    self->depth_ = choose_colour_depth(false, true, COLORS, COLOR_PAIRS);
    for (int pair = 1; pair < colour_pair_count(self->depth_); ++pair) {
      int fg, bg;
      colours_of_pair(pair, self->depth_, &fg, &bg);
      init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
    }
  }
  self->shown_.assign(screen_rows * screen_columns, -1);
  self->resized();
  return self;
}

TerminalScreen::~TerminalScreen() { close(); }

void TerminalScreen::close() {
  if (screen_ == nullptr) return;
  set_term(screen_);
  // The cursor style back to the terminal's default, if we changed it.
  // Everything curses had to send has gone with the last refresh, so this
  // lands before endwin's own sequences.
  if (style_sent_) send(capability("Se"));
  endwin();
  send(clear_without_alternate_screen() + capability("cnorm"));
  delscreen(screen_);
  screen_ = nullptr;
}

void TerminalScreen::make_current() const {
  if (screen_ != nullptr) set_term(screen_);
}

int TerminalScreen::lines() const {
  if (screen_ == nullptr) return 0;
  set_term(screen_);
  return LINES;
}

int TerminalScreen::columns() const {
  if (screen_ == nullptr) return 0;
  set_term(screen_);
  return COLS;
}

std::string TerminalScreen::reset_sequence() const {
  if (screen_ == nullptr) return {};
  set_term(screen_);
  // The alternate screen first: if anything is cut, it is the least.
  return capability("rmcup") + capability("sgr0") + clear_without_alternate_screen() + capability("cnorm") +
         capability("Se") + capability("rmkx");
}

void TerminalScreen::resume() {
  if (screen_ == nullptr) return;
  set_term(screen_);
  send(capability("smcup") + capability("smkx"));
  resized();
}

void TerminalScreen::resized() {
  if (screen_ == nullptr) return;
  set_term(screen_);
  top_ = std::max(0, (LINES - screen_rows) / 2);
  left_ = std::max(0, (COLS - screen_columns) / 2);
  std::fill(shown_.begin(), shown_.end(), -1);
  everything_ = true;
  cursor_mode_ = -1;
  cursor_row_ = cursor_col_ = -1;
  werase(stdscr);
  clearok(curscr, TRUE);
}

// Whether the locale's multibyte encoding has the character.
static bool encodable(wchar_t wc) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(bytes, wc, &state) != static_cast<size_t>(-1);
}

void TerminalScreen::draw_cell(int row, int col, uint8_t ch, uint8_t attr) {
  CellLook look = look_for_attribute(attr, depth_);
  wchar_t text[2] = {look.blank ? L' ' : static_cast<wchar_t>(cp437_to_unicode(ch)), L'\0'};
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.underline) attrs |= A_UNDERLINE;
  if (look.reverse) attrs |= A_REVERSE;
  if (look.blink) attrs |= A_BLINK;
  if (!unicode_ && text[0] > 0x7E && !encodable(text[0])) {
    // curses would draw nothing at all for a character the locale cannot
    // encode.
    char letter = vt100_line_drawing(ch);
    chtype narrow = letter != 0 ? NCURSES_ACS(letter) : static_cast<chtype>('?');
    mvwaddch(stdscr, top_ + row, left_ + col, narrow | attrs | COLOR_PAIR(look.pair));
    return;
  }
  cchar_t cell;
  setcchar(&cell, text, attrs, look.pair, nullptr);
  // The bottom right cell of the terminal reports an error (the cursor
  // cannot move past it) but is drawn all the same.
  mvwadd_wch(stdscr, top_ + row, left_ + col, &cell);
}

int TerminalScreen::cursor_mode_for(const ScreenBuffer& screen) const {
  int row = screen.cursor_row, col = screen.cursor_col;
  bool inside = row >= 0 && row < std::min(screen.rows(), screen_rows) && col >= 0 && col < screen_columns &&
                top_ + row < LINES && left_ + col < COLS;
  if (!screen.cursor_visible || !inside) return 0;
  return screen.cursor_shape == CursorShape::block ? 2 : 1;
}

// The shape goes through the terminal's "Ss" capability too (DECSCUSR on
// xterm-like terminals: 2 steady block, 4 steady underline), as curs_set's
// two visible modes differ in shape only on some terminals.
void TerminalScreen::set_cursor_mode(int mode) {
  curs_set(mode);
  std::string ss = capability("Ss");
  if (mode != 0 && !ss.empty()) {
    const char* style = tiparm(ss.c_str(), mode == 2 ? 2 : 4);
    if (style != nullptr) {
      send(style);
      style_sent_ = true;
    }
  }
  cursor_mode_ = mode;
}

// Straight to the terminal, for the sequences curses has no call for. Only
// between refreshes, when curses' own output has been flushed.
void TerminalScreen::send(const std::string& sequence) {
  if (sequence.empty()) return;
  std::fwrite(sequence.data(), 1, sequence.size(), out_);
  std::fflush(out_);
}

bool TerminalScreen::present(const ScreenBuffer& screen) {
  if (screen_ == nullptr) return false;
  set_term(screen_);
  int mode = cursor_mode_for(screen);
  bool changed = false;
  // A cursor that goes away goes before the drawing, one that comes back
  // after it, so it is never seen jumping about.
  if (mode == 0 && cursor_mode_ != 0) {
    set_cursor_mode(0);
    changed = true;
  }
  if (everything_ || &screen != last_buffer_ || screen.generation() != last_generation_) {
    int rows = std::min(screen.rows(), screen_rows);
    for (int row = 0; row < rows; ++row) {
      int32_t* shown = &shown_[row * screen_columns];
      for (int col = 0; col < screen_columns; ++col) {
        uint8_t ch = screen.char_at(row, col), attr = screen.attr_at(row, col);
        int32_t cell = ch | attr << 8;
        if (shown[col] == cell) continue;
        shown[col] = cell;
        if (top_ + row >= LINES || left_ + col >= COLS) continue;  // shrunk below 80 by 25
        draw_cell(row, col, ch, attr);
        ++cells_sent_;
        changed = true;
      }
    }
    everything_ = false;
    last_buffer_ = &screen;
    last_generation_ = screen.generation();
  }
  if (mode != 0) {
    int row = top_ + screen.cursor_row, col = left_ + screen.cursor_col;
    changed = changed || row != cursor_row_ || col != cursor_col_ || mode != cursor_mode_;
    cursor_row_ = row;
    cursor_col_ = col;
    // Drawing moved curses' cursor; the terminal's goes where this says.
    wmove(stdscr, row, col);
  }
  if (changed) wrefresh(stdscr);
  if (mode != 0 && mode != cursor_mode_) set_cursor_mode(mode);
  return changed;
}
