-- Script-level fuzzing of the `gl` table: random functions with random argument forms, from a seed, in a
-- real GL context. Run by gl_script_test as its script:
--   gl_script_test fuzz.lua ENUMS FIRST_SEED LAST_SEED CALLS
-- ENUMS is glbinding/gl_enums.inc (the names to draw from). Each seed makes CALLS calls. A call may fail
-- only with one of the library's own messages; anything else, a crash, a sanitizer report or a call that
-- runs longer than SLOW_SECONDS is a fault. The run is repeatable: with GL_FUZZ_TRACE=1 every call is
-- printed (and flushed) before it runs, so the last line before a crash names the culprit.
local enums_path, first_seed, last_seed, calls = arg[1], tonumber(arg[2]), tonumber(arg[3]), tonumber(arg[4])
assert(enums_path and first_seed and last_seed and calls, "usage: fuzz.lua ENUMS FIRST_SEED LAST_SEED CALLS")
local trace = os.getenv("GL_FUZZ_TRACE") == "1"
local SLOW_SECONDS = tonumber(os.getenv("GL_FUZZ_SLOW") or "") or 20

local names = {}
for line in io.lines(enums_path) do
  local name = line:match("^GLENUM[%w_]*%(([%w_]+)")
  if name then names[#names + 1] = name end
end
assert(#names > 500, "no enumerant names in " .. enums_path)

local functions = {}
for name in pairs(gl) do functions[#functions + 1] = name end
table.sort(functions)

local random = math.random

-- Numbers that sit on the edges of what the functions convert and size.
local NUMBERS = { 0, 1, -1, 2, 3, 4, 5, 7, 8, 16, 31, 32, 33, 63, 64, 65, 100, 255, 256, 1000, 4096, 65535,
                  65536, 65537, 1e6, 2^24, 2^31 - 1, -2^31, 2^31, 2^32 - 1, 2^32, 2^53, 1e300, -1e300, 0.5,
                  -0.5, 1.5, 1 / 0, -1 / 0, 0 / 0 }

local function number()
  if random(4) == 1 then return random(-8, 70) end
  return NUMBERS[random(#NUMBERS)]
end

-- Names most functions take, drawn often so that calls get past the name checks to GL.
local COMMON = { "POINTS", "LINES", "TRIANGLES", "QUADS", "POLYGON", "RGBA", "RGB", "LUMINANCE", "ALPHA",
                 "COLOR_INDEX", "STENCIL_INDEX", "DEPTH_COMPONENT", "BITMAP", "TEXTURE_2D", "TEXTURE_1D",
                 "VERTEX_ARRAY", "COLOR_ARRAY", "NORMAL_ARRAY", "TEXTURE_COORD_ARRAY", "INDEX_ARRAY",
                 "EDGE_FLAG_ARRAY", "COMPILE", "COMPILE_AND_EXECUTE", "RENDER", "SELECT", "FEEDBACK", "2D",
                 "3D_COLOR_TEXTURE", "COLOR", "DEPTH", "STENCIL", "FRONT", "BACK", "NONE", "FRONT_AND_BACK",
                 "UNPACK_SKIP_PIXELS", "UNPACK_SKIP_ROWS", "UNPACK_ROW_LENGTH", "UNPACK_ALIGNMENT",
                 "UNPACK_SWAP_BYTES", "UNPACK_LSB_FIRST", "PACK_SKIP_PIXELS", "PACK_SKIP_ROWS",
                 "PACK_ROW_LENGTH", "PACK_ALIGNMENT", "RED_SCALE", "DEPTH_BIAS", "MAP_COLOR", "INDEX_SHIFT",
                 "INDEX_OFFSET", "PIXEL_MAP_I_TO_R", "PIXEL_MAP_I_TO_I", "PIXEL_MAP_S_TO_S", "ZOOM_X",
                 "MAP1_VERTEX_3", "MAP2_VERTEX_4", "MAP1_INDEX", "MAP2_TEXTURE_COORD_2", "COEFF", "ORDER",
                 "DOMAIN", "LINE", "FILL", "POINT", "LIGHT0", "AMBIENT", "POSITION", "MODELVIEW", "TEXTURE",
                 "PROJECTION", "ALL_ATTRIB_BITS", "TEXTURE_BIT", "CLIENT_ALL_ATTRIB_BITS",
                 "CLIENT_VERTEX_ARRAY_BIT", "COLOR_BUFFER_BIT", "TEXTURE_ENV_MODE", "TEXTURE_MIN_FILTER",
                 "LINEAR", "NEAREST", "S", "T", "TEXTURE_GEN_MODE", "EYE_PLANE", "SELECTION_BUFFER_POINTER",
                 "FEEDBACK_BUFFER_POINTER", "VERTEX_ARRAY_POINTER", "EDGE_FLAG_ARRAY_POINTER", "BLEND",
                 "DEPTH_TEST", "LIGHTING", "VIEWPORT", "MODELVIEW_MATRIX", "LINE_WIDTH_RANGE" }

local function name()
  local pick = random(10)
  if pick <= 3 then return COMMON[random(#COMMON)] end
  if pick <= 6 then return names[random(#names)] end
  if pick <= 8 then  -- a comma list, ORed
    local parts = {}
    for k = 1, random(2, 3) do parts[k] = names[random(#names)] end
    return table.concat(parts, ",")
  end
  if pick == 9 then return ({ "", "NOSUCH", ",", "POINTS,", " BLEND", "1010" })[random(6)] end
  return tostring(number())
end

local function flat(n)
  local t = {}
  for k = 1, n do t[k] = random(8) == 1 and name() or number() end
  return t
end

local function rows()
  local t = {}
  local width = ({ 0, 1, 2, 3, 4, 8, 16, 32 })[random(8)]
  for r = 1, ({ 0, 1, 2, 3, 4, 16, 32 })[random(7)] do t[r] = flat(random(3) == 1 and random(0, 40) or width) end
  return t
end

local function value()
  local pick = random(20)
  if pick <= 6 then return name() end
  if pick <= 12 then return number() end
  if pick <= 14 then return flat(({ 0, 1, 2, 3, 4, 16, 17, 32, 100 })[random(9)]) end
  if pick <= 16 then return rows() end
  if pick == 17 then return random(2) == 1 end
  if pick == 18 then return tostring(number()) end
  if pick == 19 then return nil end
  return ({ {}, { {} }, { {}, { 1 } }, setmetatable({}, { __index = function() return 1 end }) })[random(4)]
end

local function describe(v)
  if type(v) == "string" then return string.format("%q", v) end
  if type(v) ~= "table" then return tostring(v) end
  local parts = {}
  for k = 1, math.min(#v, 40) do parts[k] = describe(v[k]) end
  return "{" .. table.concat(parts, ", ") .. (#v > 40 and ", ..." or "") .. "}"
end

-- Messages the library may raise: the two argument messages naming the function, each alone or followed by
-- what was wrong with an argument the call has (or the first one missing), and running out of memory.
local function expected_error(fn, message, n)
  message = tostring(message):gsub("^[^:]*:%d+: ", "")
  if message == "not enough memory" then return true end
  for _, text in ipairs({ "incorrect argument to function 'gl.", "incorrect string argument to function 'gl." }) do
    local head = text .. fn .. "'"
    if message == head then return true end
    local index = message:sub(1, #head) == head and message:sub(#head + 1):match("^: bad argument #(%d+) %(.+%)$")
    if index and tonumber(index) >= 1 and tonumber(index) <= n + 1 then return true end
  end
  return false
end

-- Puts GL back into a plain state between seeds and now and then within one: no primitive, list or
-- selection open, default pixel-store and transfer state, a readable buffer, empty stacks.
local function settle()
  pcall(gl.End)
  pcall(gl.EndList)
  pcall(gl.RenderMode, "RENDER")
  for _ = 1, 20 do pcall(gl.PopAttrib) pcall(gl.PopClientAttrib) pcall(gl.PopMatrix) end
  for _, p in ipairs({ "UNPACK_SWAP_BYTES", "UNPACK_LSB_FIRST", "UNPACK_ROW_LENGTH", "UNPACK_SKIP_ROWS",
                       "UNPACK_SKIP_PIXELS", "PACK_SWAP_BYTES", "PACK_LSB_FIRST", "PACK_ROW_LENGTH",
                       "PACK_SKIP_ROWS", "PACK_SKIP_PIXELS" }) do
    pcall(gl.PixelStore, p, 0)
  end
  pcall(gl.PixelStore, "UNPACK_ALIGNMENT", 4)
  pcall(gl.PixelStore, "PACK_ALIGNMENT", 4)
  for _, p in ipairs({ "RED_SCALE", "GREEN_SCALE", "BLUE_SCALE", "ALPHA_SCALE", "DEPTH_SCALE" }) do
    pcall(gl.PixelTransfer, p, 1)
  end
  for _, p in ipairs({ "RED_BIAS", "GREEN_BIAS", "BLUE_BIAS", "ALPHA_BIAS", "DEPTH_BIAS", "INDEX_SHIFT",
                       "INDEX_OFFSET", "MAP_COLOR", "MAP_STENCIL" }) do
    pcall(gl.PixelTransfer, p, 0)
  end
  pcall(gl.ReadBuffer, "BACK")
  pcall(gl.DrawBuffer, "BACK")
  pcall(gl.PixelZoom, 1, 1)
  pcall(gl.PointSize, 1)
  pcall(gl.LineWidth, 1)
  pcall(gl.MatrixMode, "MODELVIEW")
  while gl.GetError() ~= "NO_ERROR" do end
end

local faults = 0
for seed = first_seed, last_seed do
  math.randomseed(seed)
  settle()
  for call = 1, calls do
    if call % 200 == 0 then settle() end
    local fn = functions[random(#functions)]
    local n = random(0, 7)
    local args = {}
    for k = 1, n do args[k] = value() end
    if trace then
      local shown = {}
      for k = 1, n do shown[k] = describe(args[k]) end
      io.stdout:write(string.format("seed %d call %d: gl.%s(%s)\n", seed, call, fn, table.concat(shown, ", ")))
      io.stdout:flush()
    end
    local started = os.time()
    local ok, message = pcall(gl[fn], unpack(args, 1, n))
    local seconds = os.difftime(os.time(), started)
    if not ok and not expected_error(fn, message, n) then
      faults = faults + 1
      print(string.format("FAULT seed %d call %d: gl.%s raised %s", seed, call, fn, tostring(message)))
    elseif seconds > SLOW_SECONDS then
      faults = faults + 1
      print(string.format("FAULT seed %d call %d: gl.%s took %d s", seed, call, fn, seconds))
    end
    if call % 50 == 0 then collectgarbage() end
  end
end
settle()
print(string.format("gl fuzz: seeds %d..%d, %d calls each, %d faults", first_seed, last_seed, calls, faults))
assert(faults == 0, "the gl fuzzer found faults")
