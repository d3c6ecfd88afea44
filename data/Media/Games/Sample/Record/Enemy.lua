-- The script of the player "Enemy", the computer side: it says that it is there; its units' orders
-- come from the mission script (Script.lua).
function Initialize()
  log('Enemy: ready')
end
