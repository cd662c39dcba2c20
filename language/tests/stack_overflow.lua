-- A runaway recursion under an error handler that does some work (as the host's generic_wrap does),
-- more than once: every round must come back as a "stack overflow" error, not end the process.
local function runaway() return 1 + runaway() end
local function handler(err) return tostring(err) .. "\n" .. debug.traceback() end
for round = 1, 3 do
  local result = { xpcall(runaway, handler) }
  assert(result[1] == false, "round " .. round .. ": the recursion did not fail")
  assert(tostring(result[2]):find("stack overflow", 1, true), "round " .. round .. ": " .. tostring(result[2]))
end
print("stack overflow: every round recovered")
