-- The fast path of the hot `gl` functions under LuaJIT. gl_fast.cpp runs this chunk once per script state,
-- right after the C functions are registered. Each function below takes the common argument forms (plain
-- numbers; a single GL name as a string) and calls the GL entry point (or the library's bookkeeping for
-- it) through the FFI, so that LuaJIT compiles the call into the caller's trace; every other form goes to
-- the C function, by a tail call (so that its error names the script's line, as before), which gives
-- the same results, GL calls and messages as always. Each row here has its twin in the C function of the
-- same name and must accept only what that function accepts, calling the same GL entry point.
--
-- Arguments: the gl table, the table of its C functions, the table name -> value of every name a single-
-- name lookup accepts, the table entry name -> address (lightuserdata), and the ffi library.
local gl, c, names, entry, ffi = ...
local select, type = select, type

local function fn(signature, name)
  return ffi.cast(signature, assert(entry[name], name))
end
local vector = "void (*)(const double*)"
local vertex2dv, vertex3dv, vertex4dv = fn(vector, "glVertex2dv"), fn(vector, "glVertex3dv"), fn(vector, "glVertex4dv")
local color3d = fn("void (*)(double, double, double)", "glColor3d")
local color4d = fn("void (*)(double, double, double, double)", "glColor4d")
local texcoord1dv, texcoord2dv = fn(vector, "glTexCoord1dv"), fn(vector, "glTexCoord2dv")
local texcoord3dv, texcoord4dv = fn(vector, "glTexCoord3dv"), fn(vector, "glTexCoord4dv")
local normal3d = fn("void (*)(double, double, double)", "glNormal3d")
local translated = fn("void (*)(double, double, double)", "glTranslated")
local scaled = fn("void (*)(double, double, double)", "glScaled")
local rotated = fn("void (*)(double, double, double, double)", "glRotated")
local rectd = fn("void (*)(double, double, double, double)", "glRectd")
local blendfunc = fn("void (*)(uint32_t, uint32_t)", "glBlendFunc")
local bindtexture = fn("void (*)(uint32_t, uint32_t)", "glBindTexture")
local pushmatrix = fn("void (*)(void)", "glPushMatrix")
local popmatrix = fn("void (*)(void)", "glPopMatrix")
local loadidentity = fn("void (*)(void)", "glLoadIdentity")
-- The library's own bookkeeping around GL (the client-array bound that the draw calls check, the display
-- list being compiled): glEnable and glDisable also take the client arrays.
local enable = fn("bool (*)(uint32_t)", "EnableCapability")  -- false: refused (the C path raises)
local disable = fn("void (*)(uint32_t)", "DisableCapability")
local begin_primitive = fn("void (*)(uint32_t)", "BeginPrimitive")
local end_primitive = fn("void (*)(void)", "EndPrimitive")
local call_list = fn("bool (*)(uint32_t)", "CallOneList")

-- The count of calls, when the state counts them (the frame profile): each fast function adds its call, and
-- its fallbacks in `c` are then the C functions that do not count. Without it `calls` is nil, an upvalue
-- that never changes, and LuaJIT drops the test from the compiled code.
local calls = entry.GlCalls and ffi.cast("double*", entry.GlCalls)

-- The values handed to the ...dv entry points (one call at a time: GL copies them before it returns).
local v = ffi.new("double[4]")

-- A number that GL receives unchanged as an unsigned int (the C path truncates others its own way).
local function is_uint(x)
  return x >= 0 and x < 4294967296 and x % 1 == 0
end

local c_begin, c_vertex, c_color = c.Begin, c.Vertex, c.Color
local c_texcoord, c_normal, c_enable, c_disable = c.TexCoord, c.Normal, c.Enable, c.Disable
local c_translate, c_rotate, c_scale, c_rect = c.Translate, c.Rotate, c.Scale, c.Rect
local c_bindtexture, c_blendfunc, c_calllist = c.BindTexture, c.BlendFunc, c.CallList

gl.Begin = function(...)
  if calls then calls[0] = calls[0] + 1 end
  local mode = ...
  if type(mode) == "string" then
    local value = names[mode]
    if value then
      begin_primitive(value)
      return
    end
  end
  return c_begin(...)
end

-- gl.End, gl.PushMatrix, gl.PopMatrix and gl.LoadIdentity take no arguments and ignore any given.
gl.End = function()
  if calls then calls[0] = calls[0] + 1 end
  end_primitive()
end
gl.PushMatrix = function()
  if calls then calls[0] = calls[0] + 1 end
  pushmatrix()
end
gl.PopMatrix = function()
  if calls then calls[0] = calls[0] + 1 end
  popmatrix()
end
gl.LoadIdentity = function()
  if calls then calls[0] = calls[0] + 1 end
  loadidentity()
end

-- 2, 3 or 4 numbers (more go to the C path, which tests them all).
gl.Vertex = function(...)
  if calls then calls[0] = calls[0] + 1 end
  local n = select("#", ...)
  local x, y, z, w = ...
  if n == 2 then
    if type(x) == "number" and type(y) == "number" then
      v[0], v[1] = x, y
      vertex2dv(v)
      return
    end
  elseif n == 3 then
    if type(x) == "number" and type(y) == "number" and type(z) == "number" then
      v[0], v[1], v[2] = x, y, z
      vertex3dv(v)
      return
    end
  elseif n == 4 then
    if type(x) == "number" and type(y) == "number" and type(z) == "number" and type(w) == "number" then
      v[0], v[1], v[2], v[3] = x, y, z, w
      vertex4dv(v)
      return
    end
  end
  return c_vertex(...)
end

-- 3 numbers, or 4 or more of which the first four are numbers (the rest are not looked at).
gl.Color = function(...)
  if calls then calls[0] = calls[0] + 1 end
  local n = select("#", ...)
  local r, g, b, a = ...
  if type(r) == "number" and type(g) == "number" and type(b) == "number" then
    if n == 3 then
      color3d(r, g, b)
      return
    elseif n >= 4 and type(a) == "number" then
      color4d(r, g, b, a)
      return
    end
  end
  return c_color(...)
end

-- 1 to 4 numbers, or more of which the first four are numbers.
gl.TexCoord = function(...)
  if calls then calls[0] = calls[0] + 1 end
  local n = select("#", ...)
  local s, t, r, q = ...
  if type(s) == "number" then
    if n == 1 then
      v[0] = s
      texcoord1dv(v)
      return
    elseif type(t) == "number" then
      if n == 2 then
        v[0], v[1] = s, t
        texcoord2dv(v)
        return
      elseif type(r) == "number" then
        if n == 3 then
          v[0], v[1], v[2] = s, t, r
          texcoord3dv(v)
          return
        elseif type(q) == "number" then
          v[0], v[1], v[2], v[3] = s, t, r, q
          texcoord4dv(v)
          return
        end
      end
    end
  end
  return c_texcoord(...)
end

-- Three numbers (further arguments are not looked at).
gl.Normal = function(...)
  if calls then calls[0] = calls[0] + 1 end
  local x, y, z = ...
  if type(x) == "number" and type(y) == "number" and type(z) == "number" then
    normal3d(x, y, z)
    return
  end
  return c_normal(...)
end

gl.Enable = function(...)
  if calls then calls[0] = calls[0] + 1 end
  local cap = ...
  if type(cap) == "string" then
    local value = names[cap]
    if value and enable(value) then return end
  end
  return c_enable(...)
end

gl.Disable = function(...)
  if calls then calls[0] = calls[0] + 1 end
  local cap = ...
  if type(cap) == "string" then
    local value = names[cap]
    if value then
      disable(value)
      return
    end
  end
  return c_disable(...)
end

gl.BlendFunc = function(...)
  if calls then calls[0] = calls[0] + 1 end
  local sfactor, dfactor = ...
  if type(sfactor) == "string" and type(dfactor) == "string" then
    local s, d = names[sfactor], names[dfactor]
    if s and d then
      blendfunc(s, d)
      return
    end
  end
  return c_blendfunc(...)
end

gl.BindTexture = function(...)
  if calls then calls[0] = calls[0] + 1 end
  local target, texture = ...
  if type(target) == "string" and type(texture) == "number" then
    local value = names[target]
    if value and is_uint(texture) then
      bindtexture(value, texture)
      return
    end
  end
  return c_bindtexture(...)
end

gl.Translate = function(...)
  if calls then calls[0] = calls[0] + 1 end
  local x, y, z = ...
  if type(x) == "number" and type(y) == "number" and type(z) == "number" then
    translated(x, y, z)
    return
  end
  return c_translate(...)
end

gl.Scale = function(...)
  if calls then calls[0] = calls[0] + 1 end
  local x, y, z = ...
  if type(x) == "number" and type(y) == "number" and type(z) == "number" then
    scaled(x, y, z)
    return
  end
  return c_scale(...)
end

gl.Rotate = function(...)
  if calls then calls[0] = calls[0] + 1 end
  local angle, x, y, z = ...
  if type(angle) == "number" and type(x) == "number" and type(y) == "number" and type(z) == "number" then
    rotated(angle, x, y, z)
    return
  end
  return c_rotate(...)
end

-- Four numbers (two tables go to the C path).
gl.Rect = function(...)
  if calls then calls[0] = calls[0] + 1 end
  local x1, y1, x2, y2 = ...
  if type(x1) == "number" and type(y1) == "number" and type(x2) == "number" and type(y2) == "number" then
    rectd(x1, y1, x2, y2)
    return
  end
  return c_rect(...)
end

-- A list the library calls as it is (a list that must exist while one is compiled and does not is left to
-- the C path, which raises).
gl.CallList = function(...)
  if calls then calls[0] = calls[0] + 1 end
  local list = ...
  if type(list) == "number" and is_uint(list) and call_list(list) then return end
  return c_calllist(...)
end
