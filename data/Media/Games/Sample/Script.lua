-- The sample mission: "Player" holds the west side of the valley, "Enemy" comes from the east. Each
-- side gets three riflemen, a field gun, a light tank and a truck, placed on the ground at the start,
-- and the computer side's units are ordered forward; pines stand round the lake in the middle, a
-- farmhouse on each side.

local forces = {
  { player = "Player", x = -300, yaw = 1.5708 },
  -- The computer side advances on the lake's eastern shore.
  { player = "Enemy", x = 300, yaw = -1.5708, advance = 200 },
}

local kinds = {
  { desc = "Units/rifleman.dsc", dx = 0, dz = -20 },
  { desc = "Units/rifleman.dsc", dx = 0, dz = -10 },
  { desc = "Units/rifleman.dsc", dx = 0, dz = 0 },
  { desc = "Units/field_gun.dsc", dx = -15, dz = 10 },
  { desc = "Units/light_tank.dsc", dx = 15, dz = 0 },
  { desc = "Units/truck.dsc", dx = -30, dz = -10 },
}

local function Place(force, kind)
  local towards = force.x < 0 and 1 or -1
  local point = GetTerrainPoint(force.x + kind.dx * towards, 0, kind.dz)
  if point == nil then
    log("Sample: no ground for " .. kind.desc)
    return
  end
  local unit = CreateObject(kind.desc, point, force.yaw)
  if unit == nil then
    log("Sample: " .. kind.desc .. " not created")
    return
  end
  AssignPlayer(unit, force.player)
  if force.advance ~= nil then
    -- Orders go through the unit's own script, where the table "unit" is the unit.
    local goal = GetTerrainPoint(force.advance + kind.dx * towards, 0, kind.dz)
    if goal ~= nil then
      DoObjectScript(unit, string.format("unit.MoveTo({%f, %f, %f})", goal[1], goal[2], goal[3]))
    end
  end
end

-- Neutral objects of the map: pines on a ring round the lake, a farmhouse behind each side's line.
local function PlaceScenery()
  for i = 0, 11 do
    local angle = i * math.pi / 6
    local point = GetTerrainPoint(60 + 140 * math.cos(angle), 0, 40 + 140 * math.sin(angle))
    if point ~= nil then CreateObject("World/pine.dsc", point, angle) end
  end
  for _, x in ipairs({ -380, 380 }) do
    local point = GetTerrainPoint(x, 0, 60)
    if point ~= nil then CreateObject("World/farmhouse.dsc", point, 0) end
  end
end

function Initialize()
  PlaceScenery()
  for _, force in ipairs(forces) do
    for _, kind in ipairs(kinds) do
      Place(force, kind)
    end
  end
  log("Sample: forces placed")
end
