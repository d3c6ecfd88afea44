-- The sample mission: "Player" holds the west side of the valley, "Enemy" comes from the east. Each
-- side's three riflemen, field gun, light tank and truck stand on the map from the start (the game
-- folder's objects, named "<player> <kind>"), pines round the lake in the middle, a farmhouse behind
-- each side's line. At the start the computer side's units are ordered forward, to the lake's
-- eastern shore.

local advance = 200
local kinds = {
  { name = "rifleman 1", dx = 0, dz = -20 },
  { name = "rifleman 2", dx = 0, dz = -10 },
  { name = "rifleman 3", dx = 0, dz = 0 },
  { name = "field gun", dx = -15, dz = 10 },
  { name = "light tank", dx = 15, dz = 0 },
  { name = "truck", dx = -30, dz = -10 },
}

function Initialize()
  local ordered = 0
  for _, kind in ipairs(kinds) do
    local name = "Enemy " .. kind.name
    -- The enemy faces west: its forward offsets point to smaller x.
    local goal = GetTerrainPoint(advance - kind.dx, 0, kind.dz)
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
