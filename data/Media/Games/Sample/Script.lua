-- The sample mission: "Player" holds the west side of the valley, "Enemy" comes from the east. Each
-- side gets three riflemen, a field gun, a light tank and a truck, placed on the ground at the start.

local forces = {
  { player = "Player", x = -300, yaw = 1.5708 },
  { player = "Enemy", x = 300, yaw = -1.5708 },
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
end

function Initialize()
  for _, force in ipairs(forces) do
    for _, kind in ipairs(kinds) do
      Place(force, kind)
    end
  end
  log("Sample: forces placed")
end
