// The terminal the live view draws on: its size, and the escape sequences
// of a redraw in place.
#ifndef TARVIK_HOST_TERMINAL_H
#define TARVIK_HOST_TERMINAL_H

// Columns and rows of the terminal on fd (TIOCGWINSZ); 80 columns and 24
// rows when it cannot tell.
int terminalColumns(int fd);
int terminalRows(int fd);

// Cursor to the top left corner; clear from the cursor to the end of the
// line; clear from the cursor to the end of the screen.
constexpr const char *cursorHome = "\x1b[H";
constexpr const char *clearToLineEnd = "\x1b[K";
constexpr const char *clearToScreenEnd = "\x1b[J";

#endif
