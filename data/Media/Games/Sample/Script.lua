-- The sample mission: "Player" holds the west side of the valley, "Enemy" comes from the east. Each
-- side's three riflemen, field gun, light tank and truck stand on the map from the start (the game
-- folder's objects, named "<player> <kind>"), pines round the lake in the middle, a farmhouse behind
-- each side's line. Both lines stand south of the lake (z about -150), 240 units apart; the player's
-- airfield ("Player airfield") lies south-west of its line, its railway (x = -330) behind it, with a
-- locomotive and two wagons on it. At the start the computer side's units are ordered forward, to the
-- middle of the valley.
--
-- The mission ends with its objectives (in the mission's record, Game.dat): "Player" wins once it
-- has held the west side of the valley for five minutes, and loses when its line falls before (no
-- rifleman of its line, field gun or light tank left alive west of the valley's middle); "Enemy" has
-- the other side of it. The objective "Hold" tells the game screens ("Win" or "Defeat" naming its
-- side), which show each machine's player its own result.

local advance = 40
local line = -150
local kinds = {
  { name = "rifleman 1", dx = 0, dz = -20 },
  { name = "rifleman 2", dx = 0, dz = -10 },
  { name = "rifleman 3", dx = 0, dz = 0 },
  { name = "field gun", dx = -15, dz = 10 },
  { name = "light tank", dx = 15, dz = 0 },
  { name = "truck", dx = -30, dz = -10 },
}

function Initialize()
  -- The end of a game played before in this program must not end this one: events outlive missions.
  ClearEvent("Win")
  ClearEvent("Defeat")
  -- The mission's music: it comes in when the game screen shows and goes while the game is held.
  PlayMusic("music/mission.ogg")
  local ordered = 0
  for _, kind in ipairs(kinds) do
    local name = "Enemy " .. kind.name
    -- The enemy faces west: its forward offsets point to smaller x.
    local goal = GetTerrainPoint(advance - kind.dx, 0, line + kind.dz)
    if goal == nil then
      log("Sample: no ground for " .. name)
    elseif GetObjectId(name) == nil then
      log("Sample: no unit " .. name)
    else
      -- Orders go through the unit's own script, where the table "unit" is the unit.
      DoObjectScript(name, string.format("unit.MoveTo({%f, %f, %f})", goal[1], goal[2], goal[3]))
      ordered = ordered + 1
    end
  end
  log("Sample: the enemy advances (" .. ordered .. " units)")
end

-- From the tenth second on, every two seconds, each of the computer side's armed units is ordered to
-- attack its opposite number of the player's side (an attack order fires one burst and closes in
-- to the weapon's range first); once that one is dead, the player's light tank, then nothing.
local opposite = {
  { name = "rifleman 1", target = "rifleman 1" },
  { name = "rifleman 2", target = "rifleman 2" },
  { name = "rifleman 3", target = "rifleman 3" },
  { name = "field gun", target = "light tank" },
  { name = "light tank", target = "light tank" },
}
local nextVolley = 10

local function Alive(name)
  local id = GetObjectId(name)
  return id ~= nil and id ~= 0
end

-- At the first second the player's airfield, which nobody commands but scripts, sends its two
-- airplanes against the place the enemy advances to: they taxi out, take off down the runway, bomb
-- the place and come back to land.
local airRaidAt = 1
local airRaidSent = false
local airRaidTarget = { 50, -150 }

local function SendAirRaid()
  airRaidSent = true
  local target = GetTerrainPoint(airRaidTarget[1], 0, airRaidTarget[2])
  if target == nil or not Alive("Player airfield") then
    log("Sample: no air raid")
    return
  end
  DoObjectScript("Player airfield", string.format("unit.AttackPlace({%f, %f, %f})", target[1], target[2], target[3]))
  log("Sample: the player's airplanes take off")
end

-- The player's train: the locomotive runs north, into its two wagons, couples them and pushes them on
-- to the railway's north end; whenever it stands on the way, it is sent on again.
local railNorth = { -330, 440 }
local nextTrainOrder = 0

local function DriveTrain()
  if GetGameTime() < nextTrainOrder or not Alive("Player locomotive") then return end
  nextTrainOrder = GetGameTime() + 1
  local goal = GetTerrainPoint(railNorth[1], 0, railNorth[2])
  if goal == nil then return end
  DoObjectScript("Player locomotive",
    string.format("if unit.IsStopped() then unit.MoveTo({%f, %f, %f}) end", goal[1], goal[2], goal[3]))
end

function Main()
  DriveTrain()
  if not airRaidSent and GetGameTime() >= airRaidAt then SendAirRaid() end
  if GetGameTime() < nextVolley then return end
  nextVolley = nextVolley + 2
  for _, pair in ipairs(opposite) do
    local name = "Enemy " .. pair.name
    local target = "Player " .. pair.target
    if not Alive(target) then target = "Player light tank" end
    if Alive(name) and Alive(target) then
      DoObjectScript(name, string.format("unit.AttackObject(%q)", target))
    end
  end
end
