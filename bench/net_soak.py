#!/usr/bin/env python3
"""Soak: a dedicated host, 7 players and 2 computer drivers on loopback, every player through its
own kavrel-net-relay (100 ms, 20 ms of jitter, 5 % dropped), every player's car dressed (paint,
rim, wrap, plate, ride heights) and driven by the computer (`autodrive on`) in "MultiPlayer", for
SECONDS (default 600). The host stalls for --stall seconds (0.6) right as the last ready starts
the game, as a slow machine building the city would.

Every process is driven through its console (`--script -`) in lockstep: each round all of them
step one second of real time (`net-wait 1`) and then answer `cars` at once, so the positions a
round reads on the eight processes are taken within a frame or two of each other. Checked every
round: every process alive; every side sees every car, each player's dressed, drawn and standing
as its owner dressed it; no car at the map's origin, out of the world, or frozen (not 2 m from where
it stood in the first 30 rounds) on any side; and each remote car within a bound of where its owner's own process has it
in the same round (the bound is the distance the car covers in the time a copy lags behind: two
relay hops, the interpolation delay and a send period). Checked every INTERVAL seconds: no slot
lost and every networked object everywhere.

Printed at the end: the bandwidth each player received and sent while driving (kB/s, ENet's
headers included), the host's bytes sent a second, the host's CPU (from /proc), the datagrams
each relay dropped. The logs stay only when the run failed (or with --keep). A 20-second run is
part of the test suite (NetSoakShort); the full one is run by hand.
"""
import argparse
import json
import math
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

PLAYERS = 7
RIMS = [1, 2, 3, 4, 5, 6, 7]
BODIES = ["FF0000FF", "00FF00FF", "0000FFFF", "FFFF00FF", "FF00FFFF", "00FFFFFF", "808080FF"]
PLATES = ["11B22233", "12D34542", "55B66677", "99D11122", "21J43210", "33S55566", "47T88899"]
WRAPS = [1, 2, 3, 4, 5, 6, 7]
HEIGHTS = [(-0.3, -0.2), (-0.15, -0.35), (-0.2, -0.3), (-0.35, -0.15), (-0.25, -0.25), (-0.1, -0.3), (-0.3, -0.1)]


def free_udp_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Proc:
    """A process talked to line by line on its standard input and output."""

    def __init__(self, name, argv, log):
        self.name = name
        self.err = open(log, "wb")
        self.p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.err)
        os.set_blocking(self.p.stdout.fileno(), False)
        self.buf = b""

    def send(self, line):
        try:
            self.p.stdin.write((line + "\n").encode())
            self.p.stdin.flush()
        except (BrokenPipeError, OSError):
            pass

    def answer(self, timeout):
        """The next line, None after `timeout` seconds, "closed" when the process has gone."""
        end = time.monotonic() + timeout
        while b"\n" not in self.buf:
            r, _, _ = select.select([self.p.stdout], [], [], max(0.0, end - time.monotonic()))
            if r:
                chunk = self.p.stdout.read()
                if not chunk:
                    return "closed"
                self.buf += chunk
            elif time.monotonic() >= end:
                return None
        line, self.buf = self.buf.split(b"\n", 1)
        return line.decode(errors="replace")

    def alive(self):
        return self.p.poll() is None


def run_phase(procs, scripts, limit):
    """Runs each process's list of commands, one answer at a time. Whoever is done keeps
    stepping (`net-wait 0.1`) until the last one is, so no peer ever falls silent."""
    answers = {p.name: [] for p in procs}
    queue = {p.name: list(scripts.get(p.name, [])) for p in procs}
    waiting = {}  # name -> True when the command under way is a keep-alive
    for p in procs:
        if queue[p.name]:
            p.send(queue[p.name].pop(0))
            waiting[p.name] = False
    end = time.monotonic() + limit

    def busy():
        return any(queue[p.name] or waiting.get(p.name) is False for p in procs)

    for p in procs:
        if p.name not in waiting and busy():
            p.send("net-wait 0.1")
            waiting[p.name] = True
    while waiting and time.monotonic() < end:
        r, _, _ = select.select([p.p.stdout for p in procs if p.name in waiting], [], [], 0.5)
        for p in procs:
            if p.name not in waiting or (p.p.stdout not in r and b"\n" not in p.buf):
                continue
            a = p.answer(0)
            if a is None:
                continue
            if a == "closed":
                answers[p.name].append(a)
                queue[p.name] = []
                del waiting[p.name]
                continue
            if not waiting[p.name]:
                answers[p.name].append(a)
            if queue[p.name]:
                p.send(queue[p.name].pop(0))
                waiting[p.name] = False
            elif busy():
                p.send("net-wait 0.1")
                waiting[p.name] = True
            else:
                del waiting[p.name]
    if waiting:
        raise RuntimeError("phase timed out: " + ", ".join(sorted(waiting)))
    return answers


def fields(part):
    out = {}
    for kv in part.split():
        if "=" in kv:
            k, v = kv.split("=", 1)
            out[k] = v
    return out


def cars_by_id(answer):
    # A player's car is known by its model and plate; a computer driver may drive the same model,
    # so any other car is keyed apart (from 1000 on, in the order listed).
    out = {}
    others = 1000
    for part in answer.split("|"):
        f = fields(part)
        if "car" not in f:
            continue
        car = int(f["car"])
        if car < PLAYERS and f.get("plate") == PLATES[car] and car not in out:
            out[car] = f
        else:
            out[others] = f
            others += 1
    return out


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        parts = f.read().rsplit(")", 1)[1].split()
    return (int(parts[11]) + int(parts[12])) / os.sysconf("SC_CLK_TCK")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("seconds", nargs="?", type=int, default=600)
    ap.add_argument("build", nargs="?", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    ap.add_argument("--interval", type=int, default=30, help="seconds between slot checks and traffic read-outs")
    ap.add_argument("--delay", type=int, default=100)
    ap.add_argument("--jitter", type=int, default=20)
    ap.add_argument("--drop", type=float, default=0.05)
    ap.add_argument("--computers", type=int, default=2, help="computer drivers in the room")
    ap.add_argument("--timeout-ms", type=int, default=5000,
                    help="net_timeout_ms: a busy machine building eight cities at once needs more")
    ap.add_argument("--keep", action="store_true", help="keep the logs of a run that passed")
    ap.add_argument("--stall", type=float, default=0.6, help="seconds the host stalls at the scene switch")
    args = ap.parse_args()
    kavrel = os.path.join(args.build, "kavrel")
    relay_bin = os.path.join(args.build, "kavrel-net-relay")
    work = tempfile.mkdtemp(prefix="kavrel-soak.")
    game_port, disc_port = free_udp_port(), free_udp_port()
    common = [kavrel, "--headless", "--set", "network=off", "--set", "net_discovery_broadcast=127.0.0.1",
              "--set", f"net_discovery_port={disc_port}", "--set", f"net_port={game_port}",
              "--set", f"net_timeout_ms={args.timeout_ms}"]
    failures = []
    relays, clients = [], []
    host = Proc("host", common + ["--data-dir", f"{work}/host", "--host", "--room", "Soak", "--set",
                                  f"net_max_players={PLAYERS + args.computers + 1}", "--set",
                                  f"net_computer_drivers={args.computers}", "--script", "-"], f"{work}/host.log")
    cars = PLAYERS + args.computers
    everyone = [host]
    try:
        # One relay per player, so each one's losses are its own.
        relay_ports = []
        for i in range(1, PLAYERS + 1):
            r = subprocess.Popen([relay_bin, "--target", f"127.0.0.1:{game_port}", "--delay", str(args.delay),
                                  "--jitter", str(args.jitter), "--drop", str(args.drop), "--seed", str(100 + i)],
                                 stdout=subprocess.PIPE, text=True)
            first = r.stdout.readline().split()
            relays.append(r)
            relay_ports.append(first[1])
        scripts = {}
        for i in range(1, PLAYERS + 1):
            car = i - 1
            name = f"P{i}"
            c = Proc(name, common + ["--data-dir", f"{work}/{name}", "--script", "-"], f"{work}/{name}.log")
            clients.append(c)
            everyone.append(c)
            scripts[name] = [f"setting int SelectedCar {car}", f"setting string GameServicePlayerName {name}",
                             f"set int RimCar{car} {RIMS[car]}", f"set color Car{car}Color {BODIES[car]}",
                             f"set string IranPelak{car} {PLATES[car]}", f"set int Poosteh{car} {WRAPS[car]}",
                             f"set float FrontHeight{car} {HEIGHTS[car][0]}",
                             f"set float RearHeight{car} {HEIGHTS[car][1]}", "lobby", "until-scene Lobby 60",
                             "frames 2", f"input AddressInput {relay_ports[i - 1]}", "press JoinAddressButton",
                             "until-scene RoomScene 60", f"until-net slots {cars} 120"]
        owner_of = {i - 1: f"P{i}" for i in range(1, PLAYERS + 1)}

        def expect(answers, want, what):
            for name, got in answers.items():
                for a in got:
                    if not want(a):
                        failures.append(f"{what}: {name} answered {a!r}")

        t0 = time.monotonic()
        a = run_phase(everyone, scripts, 240)
        expect(a, lambda s: not s.startswith("error") and s != "closed", "joining")
        print(f"joined: {PLAYERS} players in {time.monotonic() - t0:.1f}s", flush=True)
        # Every player but the last ready; the last one's ready starts the game, and the host
        # stalls right then, as a slow machine building the city would.
        a = run_phase(everyone, {c.name: ["ready on"] for c in clients[:-1]}, 60)
        expect(a, lambda s: s == "ok", "ready")
        a = run_phase(everyone, {"host": [f"until-net ready {cars - 1} 60"]}, 90)
        expect(a, lambda s: s == "ok", "ready")
        for p in everyone:
            if p is clients[-1]:
                p.send("ready on")
            p.send("until-scene MultiPlayer 120")
            p.send("net-wait 10")  # whoever is there first keeps stepping for the others
        if args.stall > 0:
            time.sleep(0.05)
            host.p.send_signal(signal.SIGSTOP)
            time.sleep(args.stall)
            host.p.send_signal(signal.SIGCONT)
        for p in everyone:
            for want in (["ok"] if p is clients[-1] else []) + ["MultiPlayer", "ok"]:
                got = p.answer(150)
                if got != want:
                    failures.append(f"starting: {p.name} answered {got!r}")
        a = run_phase(everyone, {p.name: [f"until-net cars {cars} 60", f"until-net dressed {cars} 60"]
                                 + (["autodrive on"] if p is not host else []) for p in everyone}, 240)
        expect(a, lambda s: s in ("ok", "ok on"), "dressing and driving")
        if failures:
            raise RuntimeError("the room did not start")
        run_phase(everyone, {p.name: ["net-wait 5"] for p in everyone}, 60)
        print(f"driving: {cars} cars in MultiPlayer after {time.monotonic() - t0:.1f}s", flush=True)

        def stats_all():
            for p in everyone:
                p.send("net-stats")
            return {p.name: fields(p.answer(10) or "") for p in everyone}, time.monotonic(), cpu_seconds(host.p.pid)

        first_stats, first_t, first_cpu = stats_all()
        prev_pos = {}
        moved, frozen, still, piled_up = {}, set(), {}, set()
        fallen = {}  # car -> the round it left the world on its owner's side
        worst = {"ratio": 0.0, "meters": 0.0}
        errors_m = []
        rounds = 0
        next_check = args.interval
        interval_rates = []
        last_stats, last_t = first_stats, first_t
        start = time.monotonic()
        trace = open(f"{work}/rounds.jsonl", "w")  # every round's answers, to look into a failure
        while time.monotonic() - start < args.seconds:
            for p in everyone:
                p.send("net-wait 1")
                p.send("cars")
            seen = {}
            for p in everyone:
                ok = p.answer(20)
                seen[p.name] = p.answer(20)
                if ok != "ok" or seen[p.name] in (None, "closed"):
                    failures.append(f"round {rounds}: {p.name} answered {ok!r} / {seen[p.name]!r}")
            rounds += 1
            trace.write(json.dumps({"round": rounds, "t": round(time.monotonic() - start, 3), "cars": seen}) + "\n")
            dead = [p.name for p in everyone if not p.alive()] + [f"relay{i + 1}" for i, r in enumerate(relays)
                                                                   if r.poll() is not None]
            if dead:
                failures.append(f"round {rounds}: not running: {', '.join(dead)}")
                break
            views = {name: cars_by_id(ans or "") for name, ans in seen.items()}
            own = {car: views[owner].get(car, {}) for car, owner in owner_of.items()}
            # A car that fell out of the world on its owner's side is the simulation's fault, not
            # the network's: reported once, then left out of the position checks.
            for car, f in own.items():
                if car in fallen or "pos" not in f:
                    continue
                at = [float(x) for x in f["pos"].split(",")]
                if not all(math.isfinite(v) for v in at) or at[1] < -50 or max(abs(v) for v in at) > 1e4:
                    fallen[car] = rounds
                    failures.append(f"round {rounds}: car {car} fell out of the world on its owner "
                                    f"{owner_of[car]} (at {f['pos']})")
            for name, view in views.items():
                if len(view) != cars:
                    failures.append(f"round {rounds}: {name} sees {len(view)} cars")
                # Nothing ever stands at the map's origin (inside a building) or leaves the world.
                for car, f in view.items():
                    if "pos" not in f:
                        continue
                    at = [float(x) for x in f["pos"].split(",")]
                    if not all(math.isfinite(v) for v in at) or at[1] < -50 or max(abs(v) for v in at) > 1e4:
                        failures.append(f"round {rounds}: car {car} out of the world on {name} (at {f['pos']})")
                    elif math.hypot(at[0], at[2]) < 20:
                        failures.append(f"round {rounds}: car {car} at the origin on {name} (at {f['pos']})")
                    # Frozen: a car that never got 2 m from where it stood when the driving began.
                    # Later standstills are the computer drivers' pile-ups (cars on one lane
                    # locked together), counted apart; the position check catches a copy that
                    # stands while its owner's car drives.
                    first = moved.setdefault((name, car), at)
                    if first is not None and math.dist(at, first) > 2:
                        moved[(name, car)] = None
                    elif first is not None and rounds == 30:
                        frozen.add((name, car))
                        failures.append(f"round {rounds}: car {car} frozen on {name} at {f['pos']}")
                    track = still.setdefault((name, car), [at, rounds])
                    if math.dist(at, track[0]) > 2:
                        still[(name, car)] = [at, rounds]
                    elif rounds - track[1] == 15:
                        piled_up.add(car)
                for car, f in view.items():
                    o = owner_of.get(car)
                    if o is None:  # a computer driver's: dressed at random, driven by the host
                        if f.get("dressed") != "1":
                            failures.append(f"round {rounds}: {name} sees computer car {car} undressed")
                        continue
                    want = {"dressed": "1", "rim": str(RIMS[car]), "body": BODIES[car], "paint": BODIES[car],
                            "plate": PLATES[car], "wrap": str(WRAPS[car]), "owned": "1" if name == o else "0",
                            "wheels": ",".join(str(h) for h in (HEIGHTS[car][0],) * 2 + (HEIGHTS[car][1],) * 2)}
                    bad = {k: f.get(k) for k, v in want.items() if f.get(k) != v}
                    if bad:
                        failures.append(f"round {rounds}: {name} sees car {car} with {bad}")
                    if name == o or car in fallen or "pos" not in f or "pos" not in own[car]:
                        continue
                    here = [float(x) for x in f["pos"].split(",")]
                    there = [float(x) for x in own[car]["pos"].split(",")]
                    gap = math.dist(here, there)
                    # How far the car went in the last second, its speed; a copy lags by at most
                    # about 0.2 s of relay, 0.1 s of interpolation, a send period and the blending.
                    if car not in prev_pos:
                        continue
                    before = prev_pos[car]
                    speed = math.dist(there, before)
                    bound = 3.0 + 0.8 * max(speed, 1.0)
                    errors_m.append(gap)
                    worst["meters"] = max(worst["meters"], gap)
                    worst["ratio"] = max(worst["ratio"], gap / bound)
                    if gap > bound:
                        failures.append(f"round {rounds}: car {car} on {name} is {gap:.1f} m from its owner's "
                                        f"(speed {speed:.1f} m/s, bound {bound:.1f} m)")
            prev_pos = {car: [float(x) for x in own[car]["pos"].split(",")] for car in own if "pos" in own[car]}
            if time.monotonic() - start >= next_check:
                next_check += args.interval
                for p in everyone:
                    p.send("slots")
                    p.send("net")
                for p in everyone:
                    slots, net = p.answer(10) or "", p.answer(10) or ""
                    names = sorted(s.split(":")[1] for s in slots.split(" | ") if s.count(":") >= 3
                                   if not s.split(":")[1].startswith("ربات"))
                    if names != sorted(owner_of.values()):
                        failures.append(f"check at {rounds}s: {p.name} slots {slots!r}")
                    want_net = f"server connections={PLAYERS} spawned={2 * cars}" if p is host else \
                        f"client connections=0 spawned={2 * cars}"
                    if net != want_net:
                        failures.append(f"check at {rounds}s: {p.name} net {net!r}")
                st, t, _ = stats_all()
                dt = t - last_t
                rates = {n: (int(st[n]["wire_received"]) - int(last_stats[n]["wire_received"])) / dt / 1000
                         for n in st}
                interval_rates.append(rates)
                print(f"{rounds:4d}s: slots and connections whole; received kB/s "
                      + " ".join(f"{n}={r:.1f}" for n, r in rates.items())
                      + f"; largest gap {worst['meters']:.1f} m ({worst['ratio'] * 100:.0f} % of its bound)"
                      + f"; failures {len(failures)}", flush=True)
                last_stats, last_t = st, t
        end_stats, end_t, end_cpu = stats_all()

        # The figures, over the whole driving period.
        dt = end_t - first_t

        def rate(name, key):
            return (int(end_stats[name][key]) - int(first_stats[name][key])) / dt / 1000

        figures = {
            "seconds": round(dt, 1), "rounds": rounds,
            "client_received_kBps": {c.name: round(rate(c.name, "wire_received"), 2) for c in clients},
            "client_sent_kBps": {c.name: round(rate(c.name, "wire_sent"), 2) for c in clients},
            "client_largest_interval_received_kBps": round(max((r[c.name] for r in interval_rates for c in clients),
                                                               default=0), 2),
            "cars_fallen_out_of_the_world": {owner_of[c]: r for c, r in fallen.items()},
            "cars_that_stood_15_rounds_in_a_pile_up": sorted(piled_up),
            "host_sent_Bps": round(rate("host", "wire_sent") * 1000),
            "host_received_Bps": round(rate("host", "wire_received") * 1000),
            "host_cpu_percent_of_one_core": round(100 * (end_cpu - first_cpu) / dt, 1),
            "position_gap_m": {"max": round(max(errors_m, default=0), 2),
                               "mean": round(sum(errors_m) / max(len(errors_m), 1), 2),
                               "largest_share_of_bound": round(worst["ratio"], 2)},
        }
        for p in everyone:
            p.send("quit")
        for p in everyone:
            p.answer(10)
    except Exception as e:  # noqa: BLE001 - the soak reports and cleans up whatever went wrong
        failures.append(f"soak stopped: {e}")
        figures = {}
    finally:
        for p in everyone:
            try:
                p.p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.p.kill()
                p.p.wait()
        counters = []
        for r in relays:
            r.send_signal(signal.SIGTERM)
            out = r.communicate(timeout=10)[0]
            counters.append(fields(out.strip().splitlines()[-1] if out.strip() else ""))
    if figures:
        figures["relay_dropped"] = [int(c.get("dropped", 0)) for c in counters]
        figures["relay_forwarded"] = [int(c.get("forwarded", 0)) for c in counters]
        figures["relay_refused"] = [int(c.get("refused", 0)) for c in counters]
        dropped, forwarded = sum(figures["relay_dropped"]), sum(figures["relay_forwarded"])
        figures["relay_dropped_share"] = round(dropped / max(dropped + forwarded, 1), 4)
        with open(f"{work}/figures.json", "w") as f:
            json.dump(figures, f, indent=1)
        print(json.dumps(figures, indent=1))
        worst_rx = max(figures["client_received_kBps"].values())
        print(f"bandwidth: up to {worst_rx:.1f} kB/s received a player (goal 50), "
              f"host sends {figures['host_sent_Bps'] / 1000:.1f} kB/s, host CPU {figures['host_cpu_percent_of_one_core']} %")
    for f in failures[:40]:
        print("FAIL", f)
    if len(failures) > 40:
        print(f"... and {len(failures) - 40} more")
    print(f"result: {'passed' if not failures else 'FAILED'} ({args.seconds}s, {PLAYERS} players through relays)")
    if failures or args.keep:
        print(f"logs in {work}")
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
