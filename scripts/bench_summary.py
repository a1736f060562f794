#!/usr/bin/env python3
"""Prints the figures of docs/performance.md from the JSON results of scripts/bench.sh: each
figure next to its reference of the same run, as a ratio. `--show AFTER.json [BEFORE.json]`
prints the show benchmark's table alone, before -> after."""
import json
import sys
from pathlib import Path


def load(folder, name):
    return load_file(Path(folder) / f"{name}.json")


def load_file(path):
    path = Path(path)
    if not path.exists():
        return {}
    runs = json.loads(path.read_text())["benchmarks"]
    return {r["name"]: r for r in runs if r.get("run_type", "iteration") == "iteration"}


def ms(r, key):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[r.get("time_unit", "ns")]
    return r[key] * scale


def main(folder):
    print((Path(folder) / "machine.txt").read_text().strip())

    rb = load(folder, "rebuild_bench")
    if rb:
        print("\n2. Rebuilds (build + layout + edge data), ms; target 8x8 < 2, all < 16.7")
        for name, r in rb.items():
            print(f"  {name:44s} cpu {ms(r, 'cpu_time'):9.3f}  wall {ms(r, 'real_time'):9.3f}"
                  f"  prims {r.get('primitives', 0):6.0f}  cells {r.get('gridCells', 0):6.0f}")
        print("\n2. Stages alone, ms CPU; target layout <= 4, edges <= 1 at 8192 primitives and no allocation")
        for name, r in rb.items():
            if name.startswith(("BM_LayoutStage", "BM_EdgeStage")):
                print(f"  {name:28s} {r.get('label', ''):26s} cpu {ms(r, 'cpu_time'):8.3f}"
                      f"  allocs {r.get('allocs', 0):6.1f}")
        a = rb.get("BM_InsideReach_UnitAtLimit/0")
        b = rb.get("BM_InsideReach_UnitAtLimit/1")
        if a and b:
            print(f"  inside reach, all pairs / point tree: {ms(a, 'cpu_time') / ms(b, 'cpu_time'):.1f}x")

    an = load(folder, "animated_bench")
    if an:
        print("\n2. Animated parameters, 240 frames, ms per frame; target worst <= 16.7")
        for name, r in an.items():
            print(f"  {name:34s} {r.get('label', ''):26s} worst cpu {r['worstCpuMs']:7.2f}  p99 {r['p99CpuMs']:7.2f}"
                  f"  worst process {r['worstProcMs']:7.2f}  worst wall {r['worstWallMs']:8.2f}"
                  f"  allocs {r['allocs']:7.1f}")

    ef = load(folder, "effect_frame_bench")
    if ef:
        ref = ef.get("BM_PassThroughOwn/0")
        print("\n1. Steady frame, the plugin's own CPU (GL as counting no-ops), per frame")
        for name, r in ef.items():
            if not name.startswith(("BM_SteadyFrameOwn", "BM_PassThroughOwn")):
                continue
            ratio = ms(r, "cpu_time") / ms(ref, "cpu_time") if ref else 0.0
            print(f"  {name:28s} {r.get('label', ''):20s} cpu {ms(r, 'cpu_time') * 1e3:7.2f} us"
                  f"  x{ratio:5.2f} pass-through  gl {r['glCalls']:4.0f}  upload {r['uploadB']:4.0f} B"
                  f"  allocs {r['allocs']:3.1f}")
        ref = ef.get("BM_PassThroughDriver/0")
        for name, r in ef.items():
            if name.startswith(("BM_SteadyFrameDriver", "BM_PassThroughDriver")):
                ratio = ms(r, "cpu_time") / ms(ref, "cpu_time") if ref else 0.0
                print(f"  {name:28s} {r.get('label', ''):20s} calling thread cpu {ms(r, 'cpu_time'):8.3f} ms"
                      f"  x{ratio:5.2f} pass-through")
        print("\n3. Fragment shader invocations per owned border pixel")
        for name, r in ef.items():
            if name.startswith("BM_Fragments"):
                print(f"  {r.get('label', ''):20s} owned {r['ownedPx']:9.0f}  effect {r['effectPerPx']:5.2f}"
                      f"  simple bands {r['simplePerPx']:5.2f}  full screen {r['fullPerPx']:6.2f}"
                      f"  effect/simple {r['effectOverSimple']:5.2f}")

        full = {}
        for name, r in ef.items():
            if name.startswith("BM_InvocationCost"):
                scene = r.get("label", "").split(":")[0]
                full.setdefault(scene, ms(r, "cpu_time"))
        if full:
            print("\n5. One invocation: the frame (process cpu) with parts of the general body left out")
            for name, r in ef.items():
                if name.startswith("BM_InvocationCost"):
                    scene = r.get("label", "").split(":")[0]
                    print(f"  {r.get('label', ''):48s} cpu {ms(r, 'cpu_time'):8.1f} ms"
                          f"  x{ms(r, 'cpu_time') / full[scene]:5.2f} the general body")
        for name, r in ef.items():
            if name.startswith(("BM_StyleSwitchFrame", "BM_ProgramBuild")):
                print(f"  {name:40s} {r.get('label', ''):40s} cpu {ms(r, 'cpu_time'):8.1f} ms")

    pf = load(folder, "plugin_frame_bench")
    if pf:
        ref = pf.get("BM_PassThroughCopy/process_time/real_time")
        print("\n4. Beadrun.so frame at 1920x1080 on llvmpipe / the plugin's pass-through copy")
        for name, r in pf.items():
            if ref:
                line = (f"  {name:58s} {r.get('label', ''):16s} wall {ms(r, 'real_time'):9.2f} ms"
                        f" x{ms(r, 'real_time') / ms(ref, 'real_time'):6.2f}   process cpu {ms(r, 'cpu_time'):9.2f} ms"
                        f" x{ms(r, 'cpu_time') / ms(ref, 'cpu_time'):6.2f}")
                # The reference taken right after the scene, the ratio that a changing load moves least.
                if "xPass" in r:
                    line += f"   next to its own pass-through x{r['xPass']:6.2f}"
                print(line)

    show_table(load(folder, "show_bench"), load(folder, "show_bench-before"))


def show_table(after, before=None):
    """The show benchmark: CPU of the render thread per plugin call and per host frame (four
    instances), process CPU per host frame and program builds, ms; with a second result (an older
    plugin), each figure as before -> after."""
    if not after:
        return
    before = before or {}
    print("\n8. Show: LFOs and cues, render thread CPU per call med/p99/max, per host frame (x4),"
          " process CPU per host frame med/p99/max, program builds on the render thread (CPU ms, links)")

    def fig(name, key, fmt="{:.1f}"):
        a = after[name].get(key)
        if a is None:
            return "-"
        b = before.get(name, {}).get(key)
        return fmt.format(a) if b is None else (fmt.format(b) + " -> " + fmt.format(a))

    for name, r in after.items():
        cols = [fig(name, "callMed", "{:.2f}"), fig(name, "callP99"), fig(name, "callMax")]
        line = f"  {r.get('label', name):44s} call {' / '.join(cols)}"
        if "frameMed" in r:
            line += f"  frame {' / '.join([fig(name, 'frameMed', '{:.2f}'), fig(name, 'frameP99'), fig(name, 'frameMax')])}"
        line += f"  proc {' / '.join([fig(name, 'frameProcMed'), fig(name, 'frameProcP99'), fig(name, 'frameProcMax')])}"
        line += f"  builds {fig(name, 'buildCpu', '{:.0f}')} ms, {fig(name, 'links', '{:.0f}')}"
        print(line)


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--show":
        # --show AFTER.json [BEFORE.json]: the show table alone, before -> after.
        show_table(load_file(sys.argv[2]), load_file(sys.argv[3]) if len(sys.argv) > 3 else None)
    else:
        main(sys.argv[1] if len(sys.argv) > 1 else "build/bench-results")
