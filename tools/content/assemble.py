#!/usr/bin/env python3
"""Builds the shipped course files from the lesson sources.

content/lessons/<season>/wNN.json  (one lesson each, as authors write them)
content/seasons.json               (season names and phases)
  ->  app/assets/data/s1.json, s2.json, scenes.json, phonetics.json,
      recordings_manifest.json

Run from the repository root after editing any lesson:  python3 tools/content/assemble.py
The result is committed; the program never runs this script. docs/content-guide.md
describes the sources; quorvel-cli check and tests/content check the result.

Derived values:
  chars    the courseware length: the UTF-16 length of every paragraph of every
           slide, the deep-learning script (page 999) included, lecturer notes not
           (the lesson screen shows it as the word count and warns below 200);
  scenes   every scene judgement of the adapted bodies, in lesson order;
  manifest one recording entry per lesson; sizes and lengths are estimates until
           `quorvel-devserver manifest-sync` writes those of real files, and
           existing values are kept on every later run.
"""
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
SRC = ROOT / "content"
OUT = ROOT / "app" / "assets" / "data"


def utf16_len(text: str) -> int:
    return sum(2 if ord(c) > 0xFFFF else 1 for c in text)


def courseware_chars(slides) -> int:
    """The counted courseware text: every paragraph of every slide, in UTF-16 units."""
    return sum(utf16_len(str(p)) for s in slides for p in s.get("paras", []))


def estimate_seconds(chars: int) -> int:
    # Narration runs at roughly four characters a second.
    return max(60, round(chars / 4))


def main() -> int:
    seasons_meta = json.loads((SRC / "seasons.json").read_text(encoding="utf-8"))
    scenes, phonetics, manifest = [], {}, []
    for meta in seasons_meta:
        sid = meta["id"]
        weeks = []
        files = sorted((SRC / "lessons" / sid).glob("w*.json"))
        for f in files:
            lesson = json.loads(f.read_text(encoding="utf-8"))
            n = lesson["week"]
            if f.stem != f"w{n:02d}":
                print(f"{f}: week {n} does not match the file name", file=sys.stderr)
                return 1
            week = {"week": n, "weekEnd": n, "label": str(n), "title": lesson["title"],
                    "slideCount": len(lesson["slides"]), "chars": courseware_chars(lesson["slides"]),
                    "slides": lesson["slides"]}
            if "a" in lesson:
                week["a"] = lesson["a"]
                for i, c in enumerate(lesson["a"].get("choices", [])):
                    scenes.append({"id": f"{sid}-w{n}-{i + 1}", "season": sid, "week": n,
                                   "lesson": lesson["title"], **c})
            if lesson.get("hard"):
                phonetics.setdefault(sid, {})[str(n)] = {"hard": lesson["hard"]}
            key = f"{sid}_w{n:02d}"
            seconds = estimate_seconds(week["chars"])
            entry = {"sid": sid, "week": n, "key": key, "title": lesson["title"],
                     "url": f"recordings/{key}.mp3", "bytes": seconds * 8000, "seconds": seconds}
            if "a" in lesson:
                deep_chars = sum(utf16_len(p) for p in lesson["a"].get("folded", {}).get("needtoknow", []))
                deep_seconds = estimate_seconds(deep_chars)
                entry.update({"deep_url": f"recordings/{key}_deep.mp3", "deep_bytes": deep_seconds * 8000,
                              "deep_seconds": deep_seconds})
            manifest.append(entry)
            weeks.append(week)
        season = {"id": sid, "name": meta["name"], "subtitle": meta["subtitle"], "phases": meta["phases"],
                  "weeks": weeks}
        if sid == "s1":
            season = {"generatedAt": meta.get("generatedAt", ""), **season}
        (OUT / f"{sid}.json").write_text(json.dumps(season, ensure_ascii=False, indent=1) + "\n", encoding="utf-8")

    # Keep sizes and lengths of recordings that exist already (the reference
    # service rewrites them to match the files it serves).
    old_path = OUT / "recordings_manifest.json"
    if old_path.exists():
        old = {e["key"]: e for e in json.loads(old_path.read_text(encoding="utf-8")).get("lessons", [])}
        for e in manifest:
            for k in ("bytes", "seconds", "deep_bytes", "deep_seconds"):
                if e["key"] in old and k in old[e["key"]] and k in e:
                    e[k] = old[e["key"]][k]

    (OUT / "scenes.json").write_text(json.dumps({"scenes": scenes}, ensure_ascii=False, indent=1) + "\n",
                                     encoding="utf-8")
    (OUT / "phonetics.json").write_text(json.dumps(phonetics, ensure_ascii=False, indent=1) + "\n",
                                        encoding="utf-8")
    old_path.write_text(json.dumps({"lessons": manifest}, ensure_ascii=False, indent=1) + "\n", encoding="utf-8")
    print(f"assembled {sum(1 for _ in manifest)} lessons, {len(scenes)} scenes, "
          f"{sum(len(w) for s in phonetics.values() for w in s.values())} annotated lessons")
    return 0


if __name__ == "__main__":
    sys.exit(main())
