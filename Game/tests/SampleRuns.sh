# Helpers of the tests that run the program on copies of the sample data tree (sourced). They need
# $program, $sample, $ticks and $base.

# play FOLDER: runs the program there for $ticks ticks, prints its standard output.
play() {
  (cd "$1" && TACTICS_TICKS=$ticks "$program")
}

# fresh NAME: a new copy of the sample tree; prints its folder.
fresh() {
  rm -rf "${base:?}/$1"
  cp -r "$sample" "$base/$1"
  echo "$base/$1"
}

# expect_failure NAME TEXT: the run in the copy NAME fails, and its output (where the load's message
# box goes headless) or its log holds TEXT.
expect_failure() {
  local status=0
  play "$base/$1" >"$base/$1.out" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    echo "$1: the run succeeded"
    exit 1
  fi
  cat "$base/$1/game.log" >>"$base/$1.out"
  grep -qF "$2" "$base/$1.out" || { echo "$1: neither the output nor the log names $2"; cat "$base/$1.out"; exit 1; }
  echo "$1: stopped with $status: $(grep -F "$2" "$base/$1.out" | head -1)"
}
