-- The lake mission, on the lake and the river north of it. The player commands the gunboat ("Player
-- gunboat") and the truck ("Player truck"). The truck must come over the bridge on the north road; once
-- it is across, the bridge's watch sets off the charge on the bridge (their descriptors' scripts). The
-- mission ends with its objective (Record/Cross.lua): won once the truck is over the river, lost with
-- the truck.
--
-- The enemy's submarine ("Enemy submarine") stands between the two: from the river's mouth on the
-- lake's north shore its deck gun reaches the bridge's west end. At the start the truck drives up to
-- the bridge and waits there for the river to be clear, while the submarine makes for the river's
-- mouth and, lying there, shells the truck every three seconds. Left alone it destroys the truck, and
-- the mission is lost. The gunboat is what keeps it off: hit by the gunboat, the submarine stops and
-- answers it instead (the first time turning its bow on the gunboat to loose a torpedo at where it
-- is, holding its deck gun while it comes about) for as long as the hits keep coming; brought down to
-- half its health it breaks off and sails away to the lake's south-east. Broken off or sunk, it leaves
-- the river clear, and the truck goes on over the bridge by itself.
--
-- A gun fires only while its boat lies still, and an attack order given while the one before is
-- still under way may take the wrong gun: the submarine fires only once it has lain still for a
-- volley's time, and sails on only a volley after its last fire order, when that has been fired.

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

local function Distance(a, b)
  local at, to = GetPosition(a), GetPosition(b)
  if at == nil or to == nil then return math.huge end
  local dx, dz = at[1] - to[1], at[3] - to[3]
  return math.sqrt(dx * dx + dz * dz)
end

-- Where the truck waits, at the bridge's west end, and where it goes once the river is clear.
local truckWaits = { 10, 300 }
local truckGoes = { 230, 300 }
-- Where the submarine makes for (the river's mouth) and where it breaks off to.
local mouth = { 62, 150 }
local retreat = { 110, -20 }
-- The deck gun's reach, a little short of its direct fire's 170 units: farther, a script's attack
-- order would send the boat after its target.
local reach = 165

-- What the mission's script cannot read of the submarine, its health and whether it lies still, the
-- boat's own script tells it through an event that the mission's script takes away at once. Nothing
-- when the boat is gone.
local reportEvent = "Lake submarine"
local function SubmarineReport()
  if not Alive("Enemy submarine") then return nil end
  DoObjectScript("Enemy submarine",
                 "SetEvent('" .. reportEvent .. "', { health = object.GetHealth(), still = unit.IsStopped() == true })")
  local report = GetEvent(reportEvent)
  ClearEvent(reportEvent)
  return report
end

function Initialize()
  -- The end of a game played before in this program, and its blown bridge, must not end or blow
  -- this one: events outlive missions.
  ClearEvent("Win")
  ClearEvent("Defeat")
  ClearEvent("BlowBridge")
  ClearEvent(reportEvent)
  -- The mission's music: it comes in when the game screen shows and goes while the game is held.
  PlayMusic("music/mission.ogg")
  Order("Player truck", "unit.MoveTo({%f, %f, %f})", truckWaits[1], truckWaits[2])
  Order("Enemy submarine", "unit.MoveTo({%f, %f, %f})", mouth[1], mouth[2])
  log("Lake: the truck drives up to the bridge, the submarine makes for the river")
end

local volleyEvery = 3
-- How long after the gunboat's last hit the submarine keeps answering it.
local answerFor = 6
local nextVolley = volleyEvery
local volley = 0
-- The volley since which the submarine has lain still, and the one of its last fire order.
local stillSince = nil
local lastFireOrder = nil
local fullHealth = nil
local lastHealth = nil
local lastHit = nil
local torpedoLoosed = false
local comingAbout = false
-- Whether the submarine is on its way to the river's mouth (or lies there); answering the gunboat
-- stops it.
local making = true
local riverClear = false

local function ClearTheRiver(why)
  riverClear = true
  log("Lake: " .. why .. ", the truck goes on over the bridge")
  Order("Player truck", "unit.MoveTo({%f, %f, %f})", truckGoes[1], truckGoes[2])
end

local function Fire(order)
  DoObjectScript("Enemy submarine", order)
  lastFireOrder = volley
end

-- Still since before this volley: whatever it was firing, it has fired.
local function Steady()
  return stillSince ~= nil and stillSince < volley
end

-- The submarine answers the gunboat: it stops, and lying still it fires, the first time its torpedo
-- at the gunboat's place (the tube is the boat's first gun, the one a fire order on a place takes;
-- the boat turns its bow to it), then, once it has come about, its deck gun.
local function AnswerTheGunboat()
  if making then
    making = false
    DoObjectScript("Enemy submarine", "unit.Stop()")
    return
  end
  if not Steady() then return end
  if not torpedoLoosed then
    torpedoLoosed = true
    comingAbout = true
    local at = GetPosition("Player gunboat")
    if at ~= nil then
      Fire(string.format("unit.AttackPlace({%f, %f, %f})", at[1], at[2], at[3]))
      log("Lake: the submarine looses a torpedo at the gunboat")
    end
  elseif comingAbout then
    comingAbout = false
  else
    Fire("unit.AttackObject('Player gunboat')")
  end
end

-- Left alone by the gunboat, the submarine goes back to the truck: on to the river's mouth, and lying
-- there, shelling the truck in its reach.
local function HuntTheTruck()
  if not making then
    if lastFireOrder ~= nil and volley - lastFireOrder < 2 then return end
    making = true
    Order("Enemy submarine", "unit.MoveTo({%f, %f, %f})", mouth[1], mouth[2])
    return
  end
  if Steady() and Alive("Player truck") and Distance("Enemy submarine", "Player truck") < reach then
    Fire("unit.AttackObject('Player truck')")
  end
end

function Main()
  local now = GetGameTime()
  if riverClear or now < nextVolley then return end
  nextVolley = nextVolley + volleyEvery
  volley = volley + 1
  local report = SubmarineReport()
  local health = report and tonumber(report.health) or 0
  if health <= 0 then
    ClearTheRiver("the submarine is sunk")
    return
  end
  if report.still then
    stillSince = stillSince or volley
  else
    stillSince = nil
  end
  fullHealth = fullHealth or health
  if lastHealth ~= nil and health < lastHealth then lastHit = now end
  lastHealth = health
  if health <= fullHealth / 2 then
    Order("Enemy submarine", "unit.MoveTo({%f, %f, %f})", retreat[1], retreat[2])
    ClearTheRiver("the submarine breaks off")
  elseif lastHit ~= nil and now - lastHit <= answerFor and Alive("Player gunboat") then
    AnswerTheGunboat()
  else
    HuntTheTruck()
  end
end
