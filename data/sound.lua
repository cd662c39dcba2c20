-- Sound: one-shot effects and the looping music.

local sound = {}

local VOLUME = { light = 0.8, step = 0.3, click = 0.6, wrong = 0.6, finish = 0.8 }

function sound.play(name)
  PlaySound_Core(name, VOLUME[name] or 0.7)
end

local music  -- the handle of the playing music, if any

-- Starts or stops the music loop.
function sound.music(on)
  if on and not music then
    music = ControlSound_Core("music", 0.45, true)
  elseif not on and music then
    music:Stop()
    music = nil
  end
end

return sound
