-- Shared by the server_wrk_*.lua scripts: the game's multipart form and per-thread tallies.
local M = {}

M.boundary = "KavrelBenchBoundary7f3a"

function M.field(name, value)
  return "--" .. M.boundary .. "\r\nContent-Disposition: form-data; name=\"" .. name .. "\"\r\n\r\n" .. value .. "\r\n"
end

function M.file(name, value)
  return "--" .. M.boundary .. "\r\nContent-Disposition: form-data; name=\"" .. name ..
    "\"; filename=\"data.dat\"\r\nContent-Type: multipart/form-data\r\n\r\n" .. value .. "\r\n"
end

M.closing = "--" .. M.boundary .. "--\r\n"
M.headers = { ["Content-Type"] = "multipart/form-data; boundary=" .. M.boundary }

function M.read(path)
  local f = assert(io.open(path, "rb"))
  local text = f:read("*a")
  f:close()
  return text
end

-- Each thread counts the answers it got in globals of its own; done() adds them up.
local threads = {}
function M.setup(thread)
  thread:set("id", #threads + 1)
  table.insert(threads, thread)
end

function M.report(names)
  local totals = {}
  for _, t in ipairs(threads) do
    for _, n in ipairs(names) do totals[n] = (totals[n] or 0) + (t:get(n) or 0) end
  end
  local parts = {}
  for _, n in ipairs(names) do table.insert(parts, n .. "=" .. totals[n]) end
  io.write("answers: " .. table.concat(parts, " ") .. "\n")
end

function M.key(path)
  return (M.read(path):gsub("%s+$", ""))
end

return M
