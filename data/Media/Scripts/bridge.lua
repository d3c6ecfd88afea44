-- The bridge: shells that hit it take their damage off its health, and the demolition charge laid on
-- it ("charge.lua") brings it down at once. Coming down, its deck breaks in two, each half hanging from
-- its bank into the river (the model's frame group "Fallen" in place of "Deck"), and it dies: its
-- ruin keeps the broken deck, the wreck smokes.

function Initialize()
  object.SetGroupVisible(false, "Fallen")
end

function Collapse()
  if object.GetHealth() <= 0 then return end
  object.SetHealth(0)
  object.SetGroupVisible(false, "Deck")
  object.SetGroupVisible(true, "Fallen")
  object.Die()
end

local function TakeDamage(amount)
  if amount == nil or amount <= 0 or object.GetHealth() <= 0 then return end
  local left = object.GetHealth() - amount
  if left <= 0 then
    Collapse()
  else
    object.SetHealth(left)
  end
end

function CheckDirectDamage(damage, caliber, position, distance, zone)
  TakeDamage(damage)
end

function CheckSplashDamage(damage, caliber, position, factor)
  TakeDamage(damage * (factor or 1))
end
