-- Runs files of `gl` cases. A case file returns a list of cases; a case is a table:
--   { "code", v1, v2, ... }   the code (an expression or statements, chunk name "case") returns exactly
--                             v1, v2, ... (NIL stands for nil; numbers within 1e-5; tables compared deeply)
--   error = "text"            instead, the code raises "case:1: text", exactly or followed by what the
--                             library says about the failed argument (": bad argument #N (...)"); a text
--                             that includes that part is matched whole
--   probe = "expression", probed = { w1, w2, ... }
--                             after the code, the expression returns exactly w1, w2, ...
--   gl_error = "INVALID_ENUM" GL's error flag after the case (without it: no GL error)
--   setup = "code"            runs first, unchecked except for Lua errors
-- GL state carries over from case to case within a file, so a file reads as a script.

NIL = setmetatable({}, { __tostring = function() return "nil" end })

local GL_ERRORS = { NO_ERROR = 0, INVALID_ENUM = 0x500, INVALID_VALUE = 0x501, INVALID_OPERATION = 0x502,
                    STACK_OVERFLOW = 0x503, STACK_UNDERFLOW = 0x504, OUT_OF_MEMORY = 0x505 }

local function show(v)
  if type(v) == "table" and v ~= NIL then
    local parts = {}
    for i = 1, #v do parts[i] = show(v[i]) end
    local extra = 0
    for k in pairs(v) do if type(k) ~= "number" or k < 1 or k > #v or k % 1 ~= 0 then extra = extra + 1 end end
    return "{" .. table.concat(parts, ", ") .. (extra > 0 and (", +" .. extra .. " keys") or "") .. "}"
  elseif type(v) == "string" then
    return string.format("%q", v)
  end
  return tostring(v)
end

local function same(a, b)
  if b == NIL then return a == nil end
  if type(a) == "number" and type(b) == "number" then
    return math.abs(a - b) <= 1e-5 * math.max(1, math.abs(b))
  end
  if type(a) == "table" and type(b) == "table" then
    for k, v in pairs(b) do if not same(a[k], v) then return false end end
    for k in pairs(a) do if b[k] == nil then return false end end
    return true
  end
  return a == b
end

local function pack(...) return { n = select("#", ...), ... } end

-- An expression is wrapped in select(1, ...) so that the gl call is no tail call: its error position then
-- names the case's line, as it does for a script's statement.
local function compile(code)
  return loadstring("return select(1, " .. code .. ")", "=case") or assert(loadstring(code, "=case"))
end

local function same_list(got, expected, first)
  if got.n ~= #expected - first + 1 then return false end
  for i = first, #expected do
    if not same(got[i - first + 1], expected[i]) then return false end
  end
  return true
end

local function show_list(list, first, last)
  local parts = {}
  for i = first, last do parts[#parts + 1] = show(list[i] == nil and NIL or list[i]) end
  return "(" .. table.concat(parts, ", ") .. ")"
end

local function drain_gl_errors()
  for _ = 1, 16 do if probe.error() == 0 then return end end
end

-- Runs one case; returns nil when it passed, else what went wrong.
local function run_case(case)
  drain_gl_errors()
  if case.setup then
    local ok, err = pcall(compile(case.setup))
    if not ok then return "setup failed: " .. tostring(err) end
  end
  local got = pack(pcall(compile(case[1])))
  if case.error then
    if got[1] then return "no error; expected: " .. case.error end
    local want = "case:1: " .. case.error
    local message = tostring(got[2])
    local rest = message:sub(#want + 1)
    if message:sub(1, #want) ~= want or not (rest == "" or rest:find("^: bad argument #%d+ %(.*%)$")) then
      return "error " .. show(got[2]) .. ", expected " .. show(want)
    end
  else
    if not got[1] then return "error: " .. tostring(got[2]) end
    local results = { n = got.n - 1 }
    for i = 2, got.n do results[i - 1] = got[i] end
    if not same_list(results, case, 2) then
      return "returned " .. show_list(results, 1, results.n) .. ", expected " .. show_list(case, 2, #case)
    end
  end
  if case.probe then
    local seen = pack(pcall(compile(case.probe)))
    if not seen[1] then return "probe failed: " .. tostring(seen[2]) end
    local values = { n = seen.n - 1 }
    for i = 2, seen.n do values[i - 1] = seen[i] end
    if not same_list(values, case.probed, 1) then
      return "probe " .. case.probe .. " gave " .. show_list(values, 1, values.n) .. ", expected " .. show_list(case.probed, 1, #case.probed)
    end
  end
  local want = GL_ERRORS[case.gl_error or "NO_ERROR"]
  local code = probe.error()
  if code ~= want then
    return string.format("GL error 0x%04X, expected 0x%04X (%s)", code, want, case.gl_error or "NO_ERROR")
  end
  return nil
end

function run_cases(path)
  local cases = dofile(path)
  local failed = 0
  for i, case in ipairs(cases) do
    local problem = run_case(case)
    if problem then
      failed = failed + 1
      print(string.format("FAIL %s case %d: %s\n     %s", path, i, case[1], problem))
    end
  end
  print(string.format("%s: %d cases, %d failed", path, #cases, failed))
  return failed == 0
end
