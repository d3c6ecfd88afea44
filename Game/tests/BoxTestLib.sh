# The system's message box on the test's display, read as a player reads it: sourced by the program
# tests of start-up errors after ProgramTestLib.sh (whose `program`, `base`, `run`, waits and keys it
# uses). On a display each error's box must read whole on the smallest screen the game runs at (the
# tests' 1024 x 768): its window inside the screen, its lines wrapped to no more than five eighths of
# the screen's width, its height grown to hold them and short of the tallest a box may be (whose text
# is cut). Without a display the helpers do nothing.

# system_box_window: the window of a system box on the display, once one shows (SDL's box has no name;
# none of the tests' programs has another window without one while a box is up).
system_box_window() {
  local window
  for window in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) (has no name).*/\1/p'); do
    xwininfo -id "$window" | grep IsViewable >/dev/null && { echo "$window"; return 0; }
  done
  return 1
}
system_box_shows() { system_box=$(system_box_window); }

# box_reads_whole WHAT: the box that comes reads whole; it is then answered with Enter, its OK. Says its
# place and size.
box_reads_whole() {
  local x y width height screen_width screen_height
  wait_for "the box of $1" system_box_shows
  read -r x y width height < <(xwininfo -id "$system_box" |
    awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}')
  read -r screen_width screen_height < <(xwininfo -root | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w, h}')
  ((x >= 0 && y >= 0 && x + width <= screen_width && y + height <= screen_height)) ||
    fail "the box of $1, ${width}x$height at $x,$y, is not inside the ${screen_width}x$screen_height screen"
  ((width <= screen_width * 5 / 8)) || fail "the box of $1 is $width wide on a screen $screen_width wide: its lines are not wrapped"
  # A text too tall for the screen makes the box as tall as one may be (64 pixels short of the screen),
  # its last line cut: a box that reads whole stays short of that by more than a line.
  ((height <= screen_height - 64 - 32)) ||
    fail "the box of $1 is ${height} high on a screen $screen_height high: its text may be cut"
  focus "$system_box"
  tap Return
  echo "$run: the box of $1, ${width}x$height at $x,$y on the ${screen_width}x$screen_height screen"
}

# box_fits MARK: on a display, the start-up error the run said (the line of $base/$run.out that holds
# MARK), shown as the program shows it (no caption, the information icon) by the program's own box
# process, reads whole. Nothing without a display.
box_fits() {
  [ -n "${DISPLAY:-}" ] || return 0
  local text
  text=$(grep -aF -- "$1" "$base/$run.out" | sed -n 1p)
  [ -n "$text" ] || fail "no line of $run's output holds: $1"
  (cd "$base" && PLATFORM_MESSAGE_BOX_TYPE=64 PLATFORM_MESSAGE_BOX_TITLE='' PLATFORM_MESSAGE_BOX_TEXT=$text exec "$program") &
  started box $!
  box_reads_whole "$run's error"
  ends box
  # The box's process ends with 64 and the button pressed: OK is 1.
  [ "$status" = 65 ] || fail "the box of $run's error ended with $status, not 65 (its OK pressed)"
}
