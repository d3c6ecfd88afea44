#!/usr/bin/env bash
# Starts the program headless in a fresh base folder, asks it to end as the system would (SIGTERM
# becomes the quit message) and checks that it ended cleanly: exit code 0, its log written, the
# replay, profile and script data folders made. Once when it runs frames (its log says so), once as
# early as its start can be seen (the profile folder, made before the window and the renderer): the
# program takes the signal from its first instant. The GUI resources come from the sample data tree
# (second argument).
#
# Then every other end of the program, each with its exit status (Game/Application/ExitStatus.h) and
# its words on standard error, where a headless program's boxes go:
#   nodisplay  a display named in the environment that nobody serves: status 3, the display named and
#              what to do (a display, or headless without one), first and alone (no complaint of a
#              display library before it), and in the log;
#   empty      started in an empty folder: status 2, no data tree here and where to start, nothing made;
#   media      started in the tree's Media folder: the same, naming the tree above;
#   port       a second host on the first one's port: status 4, the port held, the setting that moves
#              it, and the place of the failure as a path of the source tree;
#   readonly   the tree on a read-only mount (a mount namespace of its own; skipped, saying so, where
#              the machine gives none): status 2, beginning with the folder that cannot be written,
#              then what to do;
#   typo       a key of VRK.ini spelt wrong: a log line names it; the mission it then lacks, or one
#              named that is not there, ends a bounded run with 1, saying where the name is set (and,
#              for the one it lacks, naming the key spelt wrong);
#   nofont     a tree without its default font, drawn by the main renderer: status 2, the font's file
#              named and what to do;
#   displaylost (on a display only) the program's X server ends while it runs: status 3 at once, said
#              on standard error and in the log;
#   crash      the program killed by SIGSEGV: it ends by the signal, its line on standard error names
#              the dump, which holds the signal, the build and the program's frames by name.
# On a display (the test's, 1024 x 768: the smallest screen the game runs at) each start-up error's
# text is shown in the program's own system box and reads whole (BoxTestLib.sh): the box inside the
# screen, its lines wrapped; and the program started in an empty folder shows its box itself, which
# Enter answers, and it ends with 2.
set -euo pipefail
program=$1
sample=$2
# The sanitizer build on a busy machine takes its time to come up.
bound=300
source "$(dirname "$0")/ProgramTestLib.sh"
source "$(dirname "$0")/BoxTestLib.sh"

# sign FOLDER TEST: the shell test holds in the folder.
sign() { (cd "$1" && eval "$2"); }
# tree NAME INI: a fresh base folder NAME with the sample's GUI resources and the ini file's text INI
# (printf's format).
tree() {
  rm -rf "${base:?}/$1"
  mkdir -p "$base/$1/Media"
  cp -r "$sample/Media/GUI" "$base/$1/Media/GUI"
  printf "$2" >"$base/$1/VRK.ini"
}
# terminate NAME SIGN: starts the program in a fresh folder NAME, waits for the shell test SIGN to hold
# there, sends SIGTERM and checks the end.
terminate() {
  local folder=$base/$1 sign=$2
  run=$1
  tree "$1" '[Game]\nLogFile=game.log\n[ScreenLogs]\nEnable=1\n'
  (cd "$folder" && exec "$program") &
  started tactics $!
  wait_for "$sign" sign "$folder" "$sign"
  end_program tactics
  ends tactics
  [ "$status" -eq 0 ] || fail "the program ended with $status"
  [ -f "$folder/game.log" ] || fail "no log file"
  [ -d "$folder/Media/Replays" ] || fail "no replay folder"
  [ -d "$folder/Players" ] || fail "no profile folder"
  [ -d "$folder/ScriptData" ] || fail "no script data folder"
  echo "$1: the program ended cleanly"
}

terminate running 'grep -qs "Application running" game.log'
terminate starting '[ -d Players ]'

# ends_with FOLDER STATUS TEXT... [-- COMMAND...]: the program, started in FOLDER (by COMMAND, the folder
# and the program its last two arguments, when one is given), ends by itself with STATUS, and its
# standard output and error ($base/$run.out) hold each TEXT.
ends_with() {
  local folder=$1 expected=$2 texts=() text
  shift 2
  while (($#)) && [ "$1" != -- ]; do
    texts+=("$1")
    shift
  done
  (($#)) && shift
  (($#)) || set -- sh -c 'cd "$1" && exec "$2"' sh
  (exec "$@" "$folder" "$program" >"$base/$run.out" 2>&1) &
  started tactics $!
  ends tactics
  [ "$status" -eq "$expected" ] || { cat "$base/$run.out"; fail "the program ended with $status, not $expected"; }
  for text in "${texts[@]}"; do
    grep -qF -- "$text" "$base/$run.out" || { cat "$base/$run.out"; fail "its output lacks: $text"; }
  done
}

# A display named in the environment that nobody serves: the program does not run on unseen, it ends
# and says which display it could not open and what to do, before anything else and in its log.
run=nodisplay
tree nodisplay '[Game]\nLogFile=game.log\n'
ends_with "$base/nodisplay" 3 'the display ":65001" could not be opened' "start it where one runs" \
  "headless, without a display: TACTICS_HEADLESS=1 and DISPLAY unset" -- \
  env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=:65001 sh -c 'cd "$1" && exec "$2"' sh
! grep -qs "Application running" "$base/nodisplay/game.log" || fail "ran without its display"
[[ $(head -1 "$base/nodisplay.out") == Game/Application/GameApplication.cpp\(*\):\ Unable\ to\ create\ Window:* ]] ||
  { cat "$base/nodisplay.out"; fail "the error is not the first and only thing said"; }
logged nodisplay 'Unable to create Window: the display ":65001" could not be opened' || fail "the log does not say why"
box_fits "Unable to create Window"
echo "nodisplay: the program ended with 3, naming the display it could not open and what to do"

# Started where there is no data tree: in an empty folder, and in the tree's own Media folder. The
# program says so, and where to start, and makes nothing there.
run=empty
mkdir "$base/empty"
ends_with "$base/empty" 2 "No game data in the folder the program was started in, $(realpath "$base/empty"): it has no VRK.ini and no Media folder" \
  "Start the program in the folder of the game's data tree" "build/SampleData"
[ -z "$(ls -A "$base/empty")" ] || fail "the program made $(ls -A "$base/empty") in a folder without a data tree"
box_fits "No game data"
echo "empty: $(head -1 "$base/empty.out")"
# The same on a display, not headless: the program shows its own box, and ends once it is answered.
if [ -n "${DISPLAY:-}" ]; then
  run=emptybox
  mkdir "$base/emptybox"
  (cd "$base/emptybox" && exec env -u TACTICS_HEADLESS "$program" >"$base/$run.out" 2>&1) &
  started tactics $!
  box_reads_whole "an empty folder, shown by the program"
  ends tactics
  [ "$status" -eq 2 ] || { cat "$base/$run.out"; fail "the program ended with $status, not 2"; }
fi
run=media
tree media '[Game]\nLogFile=game.log\n'
ends_with "$base/media/Media" 2 "$(realpath "$base/media/Media"): it has no VRK.ini and no Media folder" \
  "The folder above, $(realpath "$base/media"), is such a tree: start the program there."
for made in Players ScriptData Replays game.log; do
  [ ! -e "$base/media/Media/$made" ] || fail "the program made $made in the tree's Media folder"
done
box_fits "No game data"
echo "media: the program ended with 2, naming the tree above"

# A second host on the first one's port: the port is held, and the setting that moves it is named. The
# failure's place is a path of the source tree, not of the machine that built the program.
run=port
tree host '[Game]\nLogFile=game.log\n[Network]\nNet=2\nHost=Test\nPort=0\nAddress=127.0.0.1\n'
(cd "$base/host" && exec "$program" >"$base/host.out" 2>&1) &
started host $!
wait_for "the first host's port" logged host "hosted on port"
port=$(host_port)
tree port "[Game]\nLogFile=game.log\n[Network]\nNet=2\nHost=Test\nPort=$port\nAddress=127.0.0.1\n"
ends_with "$base/port" 4 "Common/Network/NetInterface.cpp(" "): NetInterface: Host port conflict: another program holds port $port" \
  "the \"Port\" key of the [Network] section of $(realpath "$base/port")/VRK.ini"
! grep -q "/include/\|$(dirname "$(realpath "$program")")" "$base/port.out" || fail "a path of the build machine: $(cat "$base/port.out")"
end_program host
ends host
[ "$status" -eq 0 ] || fail "the first host ended with $status"
box_fits "Host port conflict"
echo "port: $(grep -F "Host port conflict" "$base/port.out" | head -c 200)"

# The tree on a read-only mount, before the program made its folders there.
run=readonly
tree readonly '[Game]\nLogFile=game.log\n'
readonly_mount=(unshare -rm sh -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && cd "$1" && exec "$2"' sh)
if unshare -rm sh -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && ! touch "$1/probe" 2>/dev/null' sh \
  "$base/readonly" 2>/dev/null; then
  ends_with "$base/readonly" 2 "copy the tree to a folder you can write and start the program there" -- "${readonly_mount[@]}"
  # The cause first: the file system's words on what it could not make come after what to do.
  text="The folder $(realpath "$base/readonly") cannot be written (Read-only file system). "
  [ "$(head -c ${#text} "$base/readonly.out")" = "$text" ] || { cat "$base/readonly.out"; fail "the error does not begin with: $text"; }
  box_fits "cannot be written"
  echo "readonly: the program ended with 2, saying first that the folder cannot be written"
else
  echo "readonly: skipped, no read-only mount can be made here (no mount namespace)"
fi

# A key spelt wrong: the log names it at start. The mission's name it was meant to be is missing, and a
# bounded run says where it is set; so does one that names a mission that is not there.
run=typo
tree typo '[Game]\nLogFile=game.log\nNmae=Sample\n[Video]\nFullscreen=0\n[Vidoe]\nFullscreen=1\n'
ln -s "$sample/Media/Games" "$base/typo/Media/Games"
TACTICS_TICKS=10 ends_with "$base/typo" 1 'Mission "" not started (see the log): no mission is named.' \
  "named by the \"Name\" key of the [Game] section of $(realpath "$base/typo")/VRK.ini" \
  "VRK.ini, line 3, section [Game]: unknown key \"Nmae\", ignored (the keys of this section: LogFile, NoSound, Name)"
! grep -qF "[Vidoe]" "$base/typo.out" || fail "the error names a section that has nothing to do with the mission's name"
box_fits 'not started (see the log)'
holds "$base/typo/game.log" "$(realpath "$base/typo")/VRK.ini, line 3, section [Game]: unknown key \"Nmae\", ignored (the keys of this section: LogFile, NoSound, Name)" ||
  { cat "$base/typo/game.log"; fail "the log does not name the unknown key"; }
holds "$base/typo/game.log" "VRK.ini, line 7, section [Vidoe]: not a section the program reads" || fail "the log does not name the unknown section"
! holds "$base/typo/game.log" "unknown key \"Fullscreen\"" || fail "a key the program reads was named unknown"
echo "typo: $(grep -a 'unknown key' "$base/typo/game.log" | sed 's/^ *[0-9]* *//')"
printf '[Game]\nLogFile=game.log\nName=Smaple\n' >"$base/typo/VRK.ini"
TACTICS_TICKS=10 ends_with "$base/typo" 1 'Mission "Smaple" not started (see the log)'
box_fits 'not started (see the log)'
holds "$base/typo/game.log" "no mission \"Smaple\" here. The mission to play is named by the \"Name\" key of the [Game] section of $(realpath "$base/typo")/VRK.ini: the name of its folder in Media/Games (the missions there: Lake, Sample)." ||
  { cat "$base/typo/game.log"; fail "the log does not say which mission was looked for and where it is named"; }
echo "typo: the missing mission and the unknown one are named with where the name is set"

# A mission named by ten thousand characters, and by two thousand of UTF-8 with control characters
# (escape sequences, bells, line separators): the error quotes each by its start and its end, its
# control characters as escapes, and says where the name is set and which missions there are, whole;
# so does its box.
run=longname
longname=$(printf 'abcdefghijklmnopqrstuvwxyz%.0s' $(seq 385))
printf '[Game]\nLogFile=game.log\nName=%s\n' "$longname" >"$base/typo/VRK.ini"
TACTICS_TICKS=10 ends_with "$base/typo" 1 'no mission "abcdefghijklmnopqrstuvwxyzabcde...wxyzabcdefghijklmnopqrstuvwxyz" here.' \
  "The mission to play is named by the \"Name\" key of the [Game] section of $(realpath "$base/typo")/VRK.ini: the name of its folder in Media/Games (the missions there: Lake, Sample)."
(($(wc -c <"$base/$run.out") < 4000)) || fail "the errors quote the name whole: $(wc -c <"$base/$run.out") bytes"
box_fits "no mission"
controls=$(for i in $(seq 500); do printf '\033[31m\a\342\200\250\303\251'; done)
printf '[Game]\nLogFile=game.log\nName=%s\n' "$controls" >"$base/typo/VRK.ini"
TACTICS_TICKS=10 ends_with "$base/typo" 1 'no mission "\x1B[31m\x07\x2028'"$(printf '\303\251')" \
  "(the missions there: Lake, Sample)."
! grep -aq $'\a\|\033' "$base/$run.out" || fail "a control character of the name reached the error"
box_fits "no mission"
echo "longname: $(grep -a -o 'no mission "[^"]*"' "$base/$run.out" | sed -n 1p), the rest of the error whole"

# A tree without its default font, drawn by the main renderer (offscreen: no box waits for an answer):
# the data is at fault, not the display, and the font's file is named with what to do.
run=nofont
tree nofont '[Game]\nLogFile=game.log\n'
ends_with "$base/nofont" 2 "Can't load default font Fonts/Default.fnt: $(realpath "$base/nofont")/Media/Fonts/Default.fnt (FileOpen error)" \
  "start the program in a whole copy of the sample tree" -- \
  env -u TACTICS_HEADLESS SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null sh -c 'cd "$1" && exec "$2"' sh
box_fits "Can't load default font"
echo "nofont: the program ended with 2, naming the font's file"

# The display lost while the program runs in its window (its X server ends): no box can say so, the
# program does on standard error and in its log, and ends with 3 at once (the display library's own
# answer would take the window down over the dead connection and wait on it for ever).
if [ -n "${DISPLAY:-}" ]; then
  run=displaylost
  tree displaylost '[Game]\nLogFile=game.log\n'
  display lost
  (cd "$base/displaylost" && DISPLAY=$(display_of lost) exec "$program" >"$base/displaylost.out" 2>&1) &
  started tactics $!
  wait_for "the program running" logged displaylost "Application running"
  end_program xvfb_lost
  ends tactics
  [ "$status" -eq 3 ] || { cat "$base/displaylost.out"; fail "the program ended with $status, not 3"; }
  text="The display \"$(display_of lost)\" was lost (its server ended or closed the connection): the program ends."
  holds "$base/displaylost.out" "$text" || { cat "$base/displaylost.out"; fail "its output lacks: $text"; }
  logged displaylost "$text" || fail "its log lacks: $text"
  ends xvfb_lost
  echo "displaylost: the program ended with 3, saying the display was lost"
fi

# A crash: the program killed by SIGSEGV (as a fault would) while it runs its frames.
run=crash
tree crash '[Game]\nLogFile=game.log\n'
(ulimit -c 0 && cd "$base/crash" && exec "$program" >"$base/crash.out" 2>&1) &
started tactics $!
wait_for "the program running" logged crash "Application running"
end_program tactics SEGV
ends tactics
[ "$status" -eq $((128 + 11)) ] || { cat "$base/crash.out"; fail "the program ended with $status, not by SIGSEGV"; }
dump=$(sed -n 's/^\[Unknown error\] Check dump file \(.*\)\.$/\1/p' "$base/crash.out")
[ -n "$dump" ] || { cat "$base/crash.out"; fail "no line names the dump"; }
# Named by the build label, the count of the process's dumps and "VRK.dmp", in the folder it ran in.
[[ $dump == "$(realpath "$base/crash")/"*_1_VRK.dmp ]] || fail "the dump is $dump"
[ -f "$dump" ] || fail "no dump at $dump"
grep -aq '^Build: .*, commit .*, network protocol [0-9]' "$dump" || fail "the dump does not say the build: $(head -3 "$dump")"
# The main thread takes the signal: its frames by name, with their source lines (main itself may be
# gone from the optimised build's stack: its call of the entry is its last). Where the signal finds it
# is the machine's doing (a frame of the loop, or the first profile's prompt that start-up runs frames
# in): some member of the application is on the way.
for text in "Signal: 11 SIGSEGV" "Symbolised backtrace" "GameApplication::" "ApplicationMain(int, char const*) at " \
  "Game/Application/ApplicationMain.cpp:"; do
  holds "$dump" "$text" || { sed -n '/^Backtrace/,/^Memory map/p' "$dump"; fail "the dump lacks: $text"; }
done
echo "crash: the dump $(basename "$dump"): $(grep -a -m1 '^Build: ' "$dump"); $(grep -ac ' at .*:[0-9]' "$dump") frames with a source line"
crash_expected tactics "$dump"
