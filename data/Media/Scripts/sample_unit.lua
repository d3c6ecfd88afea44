-- The sample units' damage, the script their descriptors name: a direct hit takes the weapon's
-- damage off the unit's health, a splash the damage scaled by the distance factor the engine gives;
-- with no health left the unit dies.

local function TakeDamage(amount)
  if amount == nil or amount <= 0 or object.GetHealth() <= 0 then return end
  local left = object.GetHealth() - amount
  if left <= 0 then
    object.SetHealth(0)
    object.Die()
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
