-- The lake mission, on the lake and the river north of it. The player commands the gunboat ("Player
-- gunboat") and the truck ("Player truck"); the script gives the player's units no orders but the
-- truck's first: it sets off along the north road east over the bridge, and once it is across, the
-- bridge's watch sets off the charge on the bridge (their descriptors' scripts). The mission ends with
-- its objective (Record/Cross.lua): won once the truck is over the river, lost with the truck.
--
-- The enemy's submarine ("Enemy submarine") creeps west along the lake and fires on the gunboat every
-- three seconds while both are afloat. Once, the submarine turns its bow on the gunboat and looses a
-- torpedo at where it is instead, and holds its deck gun while it comes about.

local function Alive(name)
  local id = GetObjectId(name)
  return id ~= nil and id ~= 0
end

local function Order(name, format, x, z)
  local at = GetTerrainPoint(x, 0, z)
  if at == nil or not Alive(name) then
    log("Lake: no order for " .. name)
    return
  end
  DoObjectScript(name, string.format(format, at[1], at[2], at[3]))
end

function Initialize()
  -- The end of a game played before in this program, and its blown bridge, must not end or blow
  -- this one: events outlive missions.
  ClearEvent("Win")
  ClearEvent("Defeat")
  ClearEvent("BlowBridge")
  -- The mission's music: it comes in when the game screen shows and goes while the game is held.
  PlayMusic("music/mission.ogg")
  Order("Player truck", "unit.MoveTo({%f, %f, %f})", 230, 300)
  Order("Enemy submarine", "unit.MoveTo({%f, %f, %f})", 40, 100)
  log("Lake: the truck sets off")
end

local nextVolley = 3
local volley = 0

function Main()
  if GetGameTime() < nextVolley then return end
  nextVolley = nextVolley + 3
  volley = volley + 1
  if Alive("Player gunboat") and Alive("Enemy submarine") then
    if volley == 2 then
      -- The tube is the submarine's first gun, the one a fire order on a place takes.
      local at = GetPosition("Player gunboat")
      if at ~= nil then
        DoObjectScript("Enemy submarine", string.format("unit.AttackPlace({%f, %f, %f})", at[1], at[2], at[3]))
      end
    elseif volley ~= 3 then
      DoObjectScript("Enemy submarine", "unit.AttackObject('Player gunboat')")
    end
  end
end
