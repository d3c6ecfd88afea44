-- A demolition charge laid on the bridge (the object "Bridge"): once the event "BlowBridge" is set,
-- it goes off where it lies, a shell's burst, and the bridge comes down with it (its script's
-- "Collapse").
function Main()
  if not IsEventPresent("BlowBridge") then return end
  CreateDetonation("Detonations/shell_burst.dsc", 3, object.GetPosition())
  DoObjectScript("Bridge", "Collapse()")
  log("Lake: the bridge is blown")
  object.Die()
end
