#!/usr/bin/env bash
# A network game of the sample mission, its host against a joiner that keeps the lockstep and sends
# what an honest program never sends (HOSTILE-PEER, which speaks the wire format by hand and answers
# every tick with the host's own check value):
#   HostileOrders.sh PROGRAM SAMPLE-TREE targets|spray|cycle HOSTILE-PEER
#
# targets: the host's copy of the sample lets its trucks tow and its field guns be towed (a connector
#          in Units/truck.dsc and Units/field_gun.dsc). At tick 5 the joiner names the host's objects,
#          or its own side's for an attack, as the targets of every kind of order that names one: its
#          light tank attacks its own field gun; its truck hooks up the host's field gun, loads and
#          unloads the host's rifleman, supplies the host's light tank; its rifleman boards the host's
#          truck and heals the host's rifleman. Each is refused, named in the host's log by its kind,
#          and the host's field gun never turns (a gun being hooked up turns its back to the tractor;
#          the order taken, the truck reaches it by the 300th tick). The control: at tick 400 its truck
#          hooks up its own field gun, which turns.
#          Full lists, each given a replacing order while it holds 1,024 orders: the joiner's first
#          rifleman, whose list the joiner fills with 1,100 moves after its orders at tick 20 (those
#          beyond refused), the host's first rifleman and the joiner's second, whose lists the mission
#          script fills alike; at tick 30 the joiner, the host's player (TACTICS_ORDERS) and the mission
#          script each give theirs a replacing move towards the valley's middle, away from where the
#          filling moves lead: each reaches its point (the mission script logs it), none refused.
# spray:   the joiner sends, after each tick's packet from tick 20 to 420, COPIES copies of it, each with
#          one or two moves (packets the host takes and drops once the tick has passed: 1.2 million in
#          all, as many as a flood of 2,000 packets a second at the game's pace sends in ten minutes),
#          then at tick 430 packets for three ticks ahead (beyond what a player may run ahead), and at
#          tick 440 copies past the most a player may keep waiting (1 MB). The host writes a line a
#          second at most for each kind (the packets with orders it took, with their count; the
#          refused ones), counts every packet it took, refuses those beyond both bounds and drops the
#          player for them, and goes on alone; its memory grows by MEMORY_GROWTH_MB at most.
# cycle:   before the game begins, a joiner of the host's mission takes the seat and leaves, CYCLES times
#          as fast as the host lets it (HOSTILE-PEER cycle), each time a new player that sends a packet
#          too short to be one: the host's log holds, in every second of its clock, at most eight
#          lines of the seat taken, eight of the seat left (four goings, two lines each) and one of the
#          refused packets, every cycle counted in them (a line of its own, or a count "N more packets
#          of joiners since the last line: took the seat"); its log grows by 200 bytes a line at most and
#          its memory by MEMORY_GROWTH_MB at most; then a player of its mission joins and plays.
#
# Every wait is for a sign (a log line, a check log's length) within the bound of ProgramTestLib.sh;
# nothing is timed: the spray's log is held to its lines a second of the program's own clock, which
# every log line carries.
set -euo pipefail
program=$(realpath "$1")
sample=$(realpath "$2")
mode=$3
hostile=$(realpath "$4")
source "$(dirname "$0")/ProgramTestLib.sh"
on_failure() {
  print_logs
  [ ! -f "$base/hostile.out" ] || { echo "== the joiner's output (its end)"; tail -20 "$base/hostile.out"; }
}

# plus A B: A + B, of numbers that may have decimals.
plus() { awk -v a="$1" -v b="$2" 'BEGIN { print a + b }'; }

# id_of NAME: the id of the sample mission's object of that name.
id_of() {
  awk -v name="<Name>$1</Name>" 'index($0, name) { found = 1 } found && /<Id>/ { gsub(/[^0-9]/, ""); print; exit }' \
    "$sample/Media/Games/Sample/Objects.xml"
}

# host TICKS [ORDERS]: the host of the sample mission in $base/host (prepare_host), a bounded run of
# TICKS ticks (with this machine's player's orders from the file ORDERS), in the background.
host() {
  (cd "$base/host" && exec env TACTICS_HEADLESS=1 TACTICS_TICKS="$1" TACTICS_CHECK_LOG="$base/host/checks" \
    ${2:+TACTICS_ORDERS="$2"} "$program" >"$base/host.out" 2>&1) &
  started host $!
}
# prepare_host: the host's folder. Its mission never ends, and its script gives no orders of its own
# and starts nothing: the test's script, the file $base/mission.lua, is appended in its place.
prepare_host() {
  network_folder host 2 0
  endless "$base/host"
  printf '\n-- Added by the test: the mission at rest.\nfunction Initialize() end\nfunction Main() end\n' \
    >>"$base/host/Media/Games/Sample/Script.lua"
  [ ! -f "$base/mission.lua" ] || cat "$base/mission.lua" >>"$base/host/Media/Games/Sample/Script.lua"
}

# join ARGUMENTS...: the hostile player (play ARGUMENTS...) joins the host.
join() {
  wait_for "the host's port" logged host "hosted on port"
  "$hostile" "$(host_port)" play "$@" >"$base/hostile.out" 2>&1 &
  hostile_pid=$!
  track $!
}

# resident: the host's resident memory in kB.
resident() { awk '/^VmRSS:/ { print $2 }' "/proc/$(pid_of host)/status"; }

case $mode in
  targets)
    # The joiner's units and the host's objects its orders name.
    tank=$(id_of "Enemy light tank") truck=$(id_of "Enemy truck") rifleman=$(id_of "Enemy rifleman 3")
    own_gun=$(id_of "Enemy field gun") full=$(id_of "Enemy rifleman 1")
    host_gun=$(id_of "Player field gun") host_truck=$(id_of "Player truck") host_tank=$(id_of "Player light tank")
    host_rifleman=$(id_of "Player rifleman 2") host_medic_target=$(id_of "Player rifleman 3")
    # Where the full lists' units stand, where their filling moves lead (80 behind their line) and
    # where their replacing moves lead (15 towards the valley's middle). The host's side faces east.
    read -r px pz < <(place_of "Player rifleman 1")
    read -r ex ez < <(place_of "Enemy rifleman 1")
    read -r sx sz < <(place_of "Enemy rifleman 2")
    cat >"$base/mission.lua" <<LUA

-- Added by the test: the field guns say when they first turn, and the full lists.
local full = {
  { name = "Player rifleman 1", far = { $px - 80, $pz }, near = { $px + 15, $pz }, filler = true },
  { name = "Enemy rifleman 1", far = { $ex + 80, $ez }, near = { $ex - 15, $ez } },
  { name = "Enemy rifleman 2", far = { $sx + 80, $sz }, near = { $sx - 15, $sz }, filler = true, replacer = true },
}
local guns = { "Player field gun", "Enemy field gun" }
local angles = {}
local fillAt, replaceAt, giveUpAt = 20, 30, 400

local function Point(at)
  return assert(GetTerrainPoint(at[1], 0, at[2]), "no ground")
end

function Main()
  local tick = GetGameEpoch()
  for _, gun in ipairs(guns) do
    DoObjectScript(gun, "TargetsAngle = object.GetAngle()")
    DoObjectScript(gun, "if not TargetsTurned and math.abs(TargetsAngle - (TargetsFirst or TargetsAngle)) > 0.05 then " ..
      "TargetsTurned = true log(string.format('Targets: %s turns from %.2f to %.2f at tick %d', object.GetObjectName(), " ..
      "TargetsFirst, TargetsAngle, GetGameEpoch())) end TargetsFirst = TargetsFirst or TargetsAngle")
  end
  for _, unit in ipairs(full) do
    if tick == fillAt and unit.filler then
      local p = Point(unit.far)
      DoObjectScript(unit.name, string.format("for i = 1, 1100 do unit.AppendWaypoint({%f, %f, %f}) end", p[1], p[2], p[3]))
    elseif tick == replaceAt and unit.replacer then
      local p = Point(unit.near)
      DoObjectScript(unit.name, string.format("unit.MoveTo({%f, %f, %f})", p[1], p[2], p[3]))
    elseif tick > replaceAt and not unit.said then
      local at = GetPosition(unit.name)
      local dx, dz = at[1] - unit.near[1], at[3] - unit.near[2]
      -- A unit stops within a few units of its point, as the ground's cells fall.
      if dx * dx + dz * dz < 25 then
        unit.said = true
        log(string.format("Full: %s at its replacing order's point at tick %d", unit.name, tick))
      elseif tick >= giveUpAt then
        unit.said = true
        log(string.format("Full: %s not at its replacing order's point at tick %d, but at %.1f %.1f", unit.name, tick, at[1], at[3]))
      end
    end
  end
end
LUA
    prepare_host
    # The host's copy of the descriptors: its trucks tow, its field guns are towed.
    rm "$base/host/Media/Descs"
    cp -r "$sample/Media/Descs" "$base/host/Media/"
    for desc in truck field_gun; do
      sed -i 's|<ConnectorLocator>-1</ConnectorLocator>|<ConnectorLocator>0</ConnectorLocator>|' "$base/host/Media/Descs/Units/$desc.dsc"
      grep -q '<ConnectorLocator>0</ConnectorLocator>' "$base/host/Media/Descs/Units/$desc.dsc" || fail "no connector in $desc.dsc"
    done
    # The joiner's orders: TICK ID OBJECT PARAMETER X Z [COUNT]. The hook-up of the host's gun comes
    # last of its truck's: taken, it would not be replaced, and the truck would reach the gun and turn
    # it by the 300th tick. The control's hook-up comes after that.
    cat >"$base/orders" <<ORDERS
5 16 $tank $own_gun 0 0
5 20 $rifleman $host_truck 0 0
5 21 $truck $host_rifleman 0 0
5 22 $truck $host_rifleman 0 0
5 27 $truck $host_tank 0 0
5 28 $rifleman $host_medic_target 0 0
5 18 $truck $host_gun 0 0
400 18 $truck $own_gun 0 0
20 14 $full 1 $(plus "$ex" 80) $ez 1100
30 14 $full 0 $(plus "$ex" -15) $ez
ORDERS
    printf '30 move 0 %s %s\n' "$(plus "$px" 15)" "$pz" >"$base/player-orders"
    host 600 "$base/player-orders"
    join --orders "$base/orders"
    wait_for "the joiner's truck hooking up its own field gun" logged host "Targets: Enemy field gun turns"
    for unit in "Player rifleman 1" "Enemy rifleman 1" "Enemy rifleman 2"; do
      wait_for "$unit's replacing order" logged host "Full: $unit "
    done
    ends host
    [ "$status" = 0 ] || fail "the host ended with $status: $(tail -3 "$base/host.out")"
    echo "the host: $(grep -a "Targets: Enemy field gun turns" "$base/host/game.log" | sed 's/^ *[0-9]* *//')"
    grep -a "Full: \|list of orders\|NetCmd" "$base/host/game.log" | sed 's/^ *[0-9]* *//'
    # Each kind of order named a target its player may not name, and was refused for it.
    for refused in "16: Object with id $tank refused: its target $own_gun is itself or of its own side" \
      "18: Object with id $truck refused: its target $host_gun is the enemy's" \
      "20: Object with id $rifleman refused: its target $host_truck is the enemy's" \
      "21: Object with id $truck refused: its target $host_rifleman is the enemy's" \
      "22: Object with id $truck refused: its target $host_rifleman is not aboard it" \
      "27: Object with id $truck refused: its target $host_tank is the enemy's" \
      "28: Object with id $rifleman refused: its target $host_medic_target is the enemy's"; do
      logged host "NetCmd $refused (player" || fail "not refused: NetCmd $refused"
    done
    ! logged host "NetCmd 18: Object with id $truck refused: its target $own_gun" || fail "the hook-up of the joiner's own gun was refused"
    ! logged host "Targets: Player field gun turns" ||
      fail "the host's field gun turned: $(grep -a "Targets: Player field gun" "$base/host/game.log")"
    # The lists were full when the replacing orders came, and took them.
    logged host "NetCmd 14: Object with id $full refused: its list of orders holds 1024 already (player" ||
      fail "the joiner's rifleman's list was not full"
    logged host "NetCmd: an order the mission gave itself refused: its unit's list of orders holds 1024 already" ||
      fail "the mission's lists were not full"
    ! logged host "not at its replacing order's point" ||
      fail "a replacing order was not taken: $(grep -a "not at its replacing" "$base/host/game.log" | sed -n 1,3p)"
    ! logged host "Out of sync at" || fail "the host went out of step"
    echo "targets: every order naming a target its player may not name refused, every full list took its replacing order"
    ;;

  spray)
    # 3,000 copies a tick for 400 ticks: 1.2 million packets.
    COPIES=3000 FROM=20 TO=420
    BEYOND=430 BURST=440
    # The burst's copies (48 and 80 bytes each) come to more than the 1 MB a player may keep waiting.
    BURST_COPIES=30000
    MEMORY_GROWTH_MB=16
    # The lines a second of the program's own clock the spray may write: one for each kind (the
    # packets it took, those it refused or dropped), and the count of each.
    LINES_A_SECOND=4
    prepare_host
    host 1000000
    unit=$(id_of "Enemy rifleman 1")
    join --unit "$unit" --copies "$FROM" "$TO" "$COPIES" --beyond "$BEYOND" 32 --copies "$BURST" $((BURST + 1)) "$BURST_COPIES"
    wait_for "the host's tick 10" at_least host 10
    start_memory=$(resident)
    start_bytes=$(stat -c %s "$base/host/game.log")
    wait_for "the joiner's copies" holds "$base/hostile.out" "sent $((COPIES * (TO - FROM))) copies"
    wait_for "the burst's refusal" logged host "refused: too much waiting to be read"
    wait_for "the host's drop of the joiner" logged host "dropped after 64 refused packets"
    # Every copy it took is counted in the log within a second of the program's clock: a count line
    # comes once the second since the line before is over, while the host plays on alone.
    counted() {
      awk '/Message received [0-9]+ bytes/ { n += 1 }
        match($0, /and [0-9]+ more packets of player [0-9]+ since the last line: received with orders/) { n += substr($0, RSTART + 4) + 0 }
        match($0, /NetGame: [0-9]+ more packets of player [0-9]+ since the last line: received with orders/) { n += substr($0, RSTART + 9) + 0 }
        END { print n + 0 }' "$base/host/game.log"
    }
    all_counted() { [ "$(counted)" -ge $((COPIES * (TO - FROM))) ]; }
    wait_for "the count of the packets taken" all_counted
    end_memory=$(resident)
    end_bytes=$(stat -c %s "$base/host/game.log")
    end_program host
    ends host
    # The program's own clock over the spray: the milliseconds its log lines begin with.
    span=$(awk '/Message received|since the last line|refused|dropped/ { t = $1 + 0; if (first == "") first = t; last = t }
      END { printf "%d\n", (last - first) / 1000 + 1 }' "$base/host/game.log")
    lines=$(grep -ac "Message received\|since the last line\|NetGame: packet of player" "$base/host/game.log" || true)
    echo "spray: $(counted) packets taken and counted in $lines lines over $span s of the host's clock;" \
      "its log grew by $((end_bytes - start_bytes)) bytes; memory $start_memory kB, then $end_memory kB"
    grep -a "Message received\|since the last line\|NetGame: packet of player\|dropped after" "$base/host/game.log" | sed -n '1,12s/^ *[0-9]* *//p'
    [ "$lines" -le $((LINES_A_SECOND * (span + 1))) ] || fail "$lines lines of the packets in $span s"
    [ "$((end_bytes - start_bytes))" -le $((LINES_A_SECOND * 200 * (span + 1) + 4096)) ] ||
      fail "the host's log grew by $((end_bytes - start_bytes)) bytes in $span s"
    [ "$(counted)" -le $((COPIES * (TO - FROM) + BURST_COPIES)) ] || fail "more packets counted than were sent: $(counted)"
    logged host "refused: tick $((BEYOND + 3)) beyond the game's $BEYOND" || fail "no packet beyond two ticks ahead was refused"
    [ "$end_memory" -le $((start_memory + MEMORY_GROWTH_MB * 1024)) ] ||
      fail "the host's memory grew from $start_memory kB to $end_memory kB"
    ! logged host "Out of sync at" || fail "the host went out of step"
    echo "spray: the host's log and memory within their bounds, both bounds held"
    ;;
  cycle)
    CYCLES=${CYCLES:-2000}
    MEMORY_GROWTH_MB=16
    # The lines a second of the seat's kinds and of the refused packets' (Common/Network/README.md).
    SEAT_LINES=8 PACKET_LINES=1
    prepare_host
    host 1000000
    wait_for "the host's port" logged host "hosted on port"
    wait_for "the host waiting for its joiner" logged host "Waiting for players (1 of 2)"
    "$hostile" "$(host_port)" cycle "$CYCLES" --bad >"$base/hostile.out" 2>&1 &
    hostile_pid=$!
    track $!
    wait_for "the joiner's first 500 cycles" holds "$base/hostile.out" "hostile: 500 cycles"
    start_memory=$(resident)
    start_bytes=$(stat -c %s "$base/host/game.log")
    wait_for "the joiner's $CYCLES cycles" holds "$base/hostile.out" "hostile: $CYCLES cycles"
    ! holds "$base/hostile.out" "hostile: turned away [1-9]" || fail "the host turned the joiner away: $(tail -1 "$base/hostile.out")"
    # Every cycle is counted in the host's log, once the second after its last line is over: a line of
    # its own, or in a count ("N more ... since the last line: KIND", "(and N more ...: KIND)").
    counted() {
      awk -v line="$1" -v kind="$2" 'index($0, line) { n += 1 }
        match($0, "[0-9]+ more packets of [^:]* since the last line: " kind) { n += substr($0, RSTART) + 0 }
        END { print n + 0 }' "$base/host/game.log"
    }
    all_counted() {
      [ "$(counted "Player Cycler connected" "took the seat")" = "$CYCLES" ] &&
        [ "$(counted "Player disconnected" "left the seat")" = "$CYCLES" ] &&
        [ "$(counted "refused: shorter than its header" "shorter than its header")" = "$CYCLES" ]
    }
    wait_for "every cycle counted in the host's log" all_counted
    end_memory=$(resident)
    end_bytes=$(stat -c %s "$base/host/game.log")
    # The lines of each kind in each second of the host's clock (the milliseconds its lines begin with).
    per_second() {
      awk -v pattern="$1" '$0 ~ pattern { n[int($1 / 1000)]++ } END { for (s in n) if (n[s] > most) most = n[s]; print most + 0 }' \
        "$base/host/game.log"
    }
    took=$(per_second "Player Cycler connected|since the last line: took the seat")
    left=$(per_second "Player disconnected|left the session: its connection|since the last line: left the seat")
    refused=$(per_second "refused: shorter than its header|since the last line: shorter than its header")
    span=$(awk '/Player Cycler connected|since the last line: (took|left) the seat/ { t = $1 + 0; if (first == "") first = t; last = t }
      END { printf "%d\n", (last - first) / 1000 + 1 }' "$base/host/game.log")
    lines=$(grep -ac "Player Cycler connected\|Player disconnected\|left the session: its connection\|since the last line\|refused: shorter" \
      "$base/host/game.log" || true)
    echo "cycle: $CYCLES cycles in $span s of the host's clock, counted in $lines lines; at most $took lines of the seat taken," \
      "$left of the seat left and $refused of refused packets in one second; the log grew by $((end_bytes - start_bytes)) bytes" \
      "after the first 500 cycles; memory $start_memory kB, then $end_memory kB"
    grep -a "Player Cycler connected\|Player disconnected\|left the session\|since the last line\|refused: shorter" "$base/host/game.log" |
      sed -n '1,12s/^ *[0-9]* *//p'
    [ "$took" -le "$SEAT_LINES" ] || fail "$took lines of the seat taken in one second"
    [ "$left" -le "$SEAT_LINES" ] || fail "$left lines of the seat left in one second"
    [ "$refused" -le "$PACKET_LINES" ] || fail "$refused lines of refused packets in one second"
    [ "$((end_bytes - start_bytes))" -le $(((2 * SEAT_LINES + PACKET_LINES) * 200 * (span + 1) + 4096)) ] ||
      fail "the host's log grew by $((end_bytes - start_bytes)) bytes in $span s"
    [ "$end_memory" -le $((start_memory + MEMORY_GROWTH_MB * 1024)) ] ||
      fail "the host's memory grew from $start_memory kB to $end_memory kB"
    # The seat is free for a player of the host's mission, who joins and plays.
    "$hostile" "$(host_port)" play >"$base/player.out" 2>&1 &
    track $!
    wait_for "the player's game" at_least host 20
    holds "$base/player.out" "joined as player" || fail "the player did not join: $(tail -3 "$base/player.out")"
    echo "cycle: the host's log within its lines a second, every cycle counted; a player then joined and played"
    grep -a "since the last line" "$base/host/game.log" | sed -n 1,20p
    ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
