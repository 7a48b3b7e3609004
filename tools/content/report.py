#!/usr/bin/env python3
"""Prints the course's mechanical figures: how the scene judgements are built,
the locale word list, the 着/著 rule, the templates and the age bands.

    python3 tools/content/report.py                 # the shipped files, whole course
    python3 tools/content/report.py --sources       # the lesson sources instead
    python3 tools/content/report.py --sources --weeks s1:1-32 s2:1-16
    python3 tools/content/report.py --json          # the same figures as JSON

The limits printed beside the figures are those of docs/style-sheet.md;
tests/content/test_shipped_course.cpp enforces them on the shipped files.
Standard library only.
"""
import argparse
import collections
import json
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]

# Words of one region (or of no interface usage) and what the course says instead.
LOCALE_NEVER = {
    "螢幕": "屏幕", "網路": "網絡", "影片": "視頻", "軟體": "軟件", "零用錢": "零花錢",
    "訊息": "消息", "聯絡簿": "家校聯繫本", "聯絡本": "家校聯繫本", "段考": "考試",
    "會考": "升學考試", "國中": "初中", "國小": "小學", "幼稚園": "幼兒園",
    "安親班": "課後班", "才藝班": "興趣班", "把拔": "爸爸", "馬麻": "媽媽",
    "阿公": "爺爺/外公", "阿嬤": "奶奶/外婆",
    "姊": "姐", "群組": "群", "便當": "飯盒", "簡訊": "短信", "資訊": "信息", "短片": "短視頻",
}
# Variant characters: the course writes the form on the right.
VARIANTS = {"卧": "臥", "祕": "秘", "占": "佔", "裏": "裡", "臺": "台", "爲": "為", "够": "夠", "温": "溫",
            "啓": "啟", "衆": "眾", "綫": "線", "峯": "峰"}
DEEP_OPENER = "深度學習稿："
CUE_LIMIT = 0.45
CUE_EVIDENCE = 10  # fewer judgements told apart than this prove nothing


def _has_any(text, words):
    return any(w in text for w in words)


# Surface features a reader could pick an option by without reading the situation
# (the same list as tests/content/test_shipped_course.cpp).
CUES = {
    "question mark": lambda o: "？" in o or "?" in o,
    "negation": lambda o: _has_any(o, "不沒別無未莫勿"),
    "quotation": lambda o: "「" in o,
    "first person": lambda o: "我" in o,
    "softener": lambda o: _has_any(o, ["吧", "呢", "喔", "哦", "呀", "啊", "嘛", "啦", "好嗎", "好不好", "一下"]),
    "exclamation": lambda o: "！" in o or "!" in o,
    "two sentences": lambda o: re.search(r"[。！？](?=.*[^」）\s])", o) is not None,
}


def cue_rates(judgements):
    """{cue: (with, without, separated)}: how often a guesser is right that, where
    the feature tells the options apart, picks among the options with it (or
    without it). Chance is 1 in n."""
    def rate(has):
        w = wo = 0.0
        n = 0
        for opts, ok in judgements:
            yes = [i for i in range(len(opts)) if has(opts, i)]
            no = [i for i in range(len(opts)) if not has(opts, i)]
            if not yes or not no:
                continue
            n += 1
            w += 1 / len(yes) if ok in yes else 0
            wo += 1 / len(no) if ok in no else 0
        return (w / n if n else 0.0, wo / n if n else 0.0, n)
    out = {name: rate(lambda opts, i, f=f: f(opts[i])) for name, f in CUES.items()}
    out["the longest"] = rate(lambda opts, i: len(opts[i]) == max(len(o) for o in opts))
    out["the shortest"] = rate(lambda opts, i: len(opts[i]) == min(len(o) for o in opts))
    return out
# 著 is kept only where it reads zhù; everywhere else the course writes 着.
ZHU_WORDS = ["著名", "著作", "名著", "原著", "巨著", "編著", "論著", "著述", "著稱", "顯著", "土著"]

POSITION_LIMIT = 0.40
LONGEST_LIMIT = 0.40
BAND_MIN = 0.15
BANDS = ["0-3", "4-6", "7-9", "10-13"]
PROMISE_OPENER = "這週結束時，你能"
CN_DIGITS = {"零": 0, "一": 1, "二": 2, "兩": 2, "三": 3, "四": 4, "五": 5, "六": 6, "七": 7, "八": 8, "九": 9}
AGE_RE = re.compile(r"([零一二兩三四五六七八九十\d]{1,3})(歲|個多?月)")
CN_ORDINALS = "一二三四五六七八九十"
# Kinship words that follow an age like a name but are not one.
NOT_NAMES = {"哥哥", "姐姐", "姊姊", "弟弟", "妹妹", "兒子", "女兒", "孩子", "寶寶", "孫子", "孫女", "老大", "老二", "小孩", "男孩", "女孩", "學生", "同學", "表哥", "表姐"}


def cn_number(text: str):
    if text.isdigit():
        return int(text)
    if text == "十":
        return 10
    if "十" in text:
        tens, _, units = text.partition("十")
        t = CN_DIGITS.get(tens, 1) if tens else 1
        u = CN_DIGITS.get(units, 0) if units else 0
        return t * 10 + u
    if len(text) == 1 and text in CN_DIGITS:
        return CN_DIGITS[text]
    return None


def age_band(sit: str):
    """The band of the first child's age named in a situation, or None."""
    for m in AGE_RE.finditer(sit):
        n = cn_number(m.group(1))
        if n is None:
            continue
        if m.group(2) != "歲":
            return "0-3" if n < 48 else None
        if n <= 3:
            return "0-3"
        if n <= 6:
            return "4-6"
        if n <= 9:
            return "7-9"
        if n <= 13:
            return "10-13"
        return None
    return None


def plen(text: str) -> int:
    return len(text)


def load(sources: bool):
    """[(season id, week, lesson dict, phases)] in course order."""
    out = []
    seasons_meta = json.loads((ROOT / "content" / "seasons.json").read_text(encoding="utf-8"))
    for meta in seasons_meta:
        sid = meta["id"]
        if sources:
            for f in sorted((ROOT / "content" / "lessons" / sid).glob("w*.json")):
                lesson = json.loads(f.read_text(encoding="utf-8"))
                out.append((sid, lesson["week"], lesson, meta["phases"]))
        else:
            season = json.loads((ROOT / "app" / "assets" / "data" / f"{sid}.json").read_text(encoding="utf-8"))
            for w in season["weeks"]:
                out.append((sid, w["week"], w, season["phases"]))
    return out


def parse_weeks(specs):
    if not specs:
        return None
    chosen = set()
    for spec in specs:
        sid, _, rng = spec.partition(":")
        lo, _, hi = rng.partition("-")
        for n in range(int(lo), int(hi or lo) + 1):
            chosen.add((sid, n))
    return chosen


def all_texts(lesson):
    """Every string of a lesson, with where it sits."""
    def walk(node, path):
        if isinstance(node, str):
            yield path, node
        elif isinstance(node, list):
            for i, v in enumerate(node):
                yield from walk(v, f"{path}[{i}]")
        elif isinstance(node, dict):
            for k, v in node.items():
                yield from walk(v, f"{path}.{k}" if path else k)
    yield from walk({k: v for k, v in lesson.items() if k in ("title", "slides", "a")}, "")


def zhu_faults(text: str):
    """Excerpts where 著/着 break the one rule."""
    faults = []
    for i, ch in enumerate(text):
        if ch != "著":
            continue
        in_zhu_word = any(i - w.index("著") >= 0 and text[i - w.index("著"):i - w.index("著") + len(w)] == w
                          for w in ZHU_WORDS)
        if not in_zhu_word:
            faults.append(text[max(0, i - 3):i + 3])
    for w in ZHU_WORDS:
        if w.replace("著", "着") in text:
            faults.append(w.replace("著", "着"))
    return faults


def figures(lessons):
    per_season = collections.OrderedDict()
    names = collections.defaultdict(set)
    golden = collections.defaultdict(list)
    locale, zhu, templates, variants = [], [], [], []
    scored_opts = collections.defaultdict(list)
    for sid, week, lesson, phases in lessons:
        f = per_season.setdefault(sid, {"lessons": 0, "judgements": 0, "scored": 0, "open": 0,
                                         "positions": collections.Counter(), "longest": 0, "shortest": 0,
                                         "lengthRatioOver130": 0, "rightLen": 0, "wrongLen": 0, "wrongN": 0,
                                         "bands": collections.Counter(), "unbanded": []})
        f["lessons"] += 1
        tag = f"{sid} w{week:02d}"
        for path, text in all_texts(lesson):
            for word, use in LOCALE_NEVER.items():
                if word in text:
                    locale.append(f"{tag} {path}: {word} (use {use})")
            for fault in zhu_faults(text):
                zhu.append(f"{tag} {path}: …{fault}…")
            for ch, use in VARIANTS.items():
                if ch in text:
                    variants.append(f"{tag} {path}: {ch} (use {use})")
        title = lesson["title"]
        if "覆盤" in title:
            ok = title.startswith("全季總覆盤：") or any(
                title == f"第{CN_ORDINALS[i]}階段覆盤：{p['name']}" for i, p in enumerate(phases))
            if not ok:
                templates.append(f"{tag}: review title 「{title}」")
        for i, p in enumerate(phases):
            if p["to"] == week and not ("覆盤" in title):
                templates.append(f"{tag}: closes phase {i + 1} but its title holds no 覆盤")
        slides = lesson.get("slides", [])
        first = next((s for s in slides if s.get("n") == 1), None)
        if first and first["paras"] and not first["paras"][-1].startswith("【重點】"):
            templates.append(f"{tag}: page 1 ends 「{first['paras'][-1][:16]}…」, not 【重點】")
        if first and first["paras"] and first["paras"][0] != title:
            templates.append(f"{tag}: page 1 opens 「{first['paras'][0][:16]}」, not the title")
        for s in slides:
            if s.get("n") == 999 and not (s["paras"] and s["paras"][0].startswith(DEEP_OPENER)):
                templates.append(f"{tag}: the deep-learning page opens 「{(s['paras'] or [''])[0][:16]}」")
        a = lesson.get("a")
        if not a:
            continue
        if "promise" in a and not a["promise"].startswith(PROMISE_OPENER):
            templates.append(f"{tag}: promise 「{a['promise'][:12]}…」")
        for g in a.get("golden", []):
            golden[g.strip()].append(tag)
        for c in a.get("choices", []):
            f["judgements"] += 1
            band = age_band(c.get("sit", ""))
            if band:
                f["bands"][band] += 1
            else:
                f["unbanded"].append(f"{tag} 「{c.get('scene', '')}」")
            for m in re.finditer(r"(?:歲半?|個月大)的([\u4e00-\u9fff]{2})", c.get("sit", "")):
                if m.group(1) not in NOT_NAMES:
                    names[m.group(1)].add(tag)
            opts, ok = c.get("options", []), c.get("ok", -1)
            lens = [plen(o) for o in opts]
            if lens and min(lens) > 0 and max(lens) / min(lens) > 1.3:
                f["lengthRatioOver130"] += 1
            if ok < 0:
                f["open"] += 1
                continue
            f["scored"] += 1
            scored_opts[sid].append((opts, ok))
            f["positions"][ok] += 1
            if lens[ok] >= max(lens):
                f["longest"] += 1
            if lens[ok] <= min(lens):
                f["shortest"] += 1
            f["rightLen"] += lens[ok]
            f["wrongLen"] += sum(lens) - lens[ok]
            f["wrongN"] += len(lens) - 1
        for p in (lesson.get("a", {}).get("opening") or []):
            for m in re.finditer(r"(?:歲半?|個月大)的([\u4e00-\u9fff]{2})", p):
                if m.group(1) not in NOT_NAMES:
                    names[m.group(1)].add(tag)

    out = {"seasons": {}, "locale": locale, "zhu": zhu, "templates": templates, "variants": variants,
           "goldenRepeated": {g: t for g, t in golden.items() if len(t) > 1},
           "namesInManyLessons": {n: sorted(t) for n, t in names.items() if len(t) > 3}}
    for sid, f in per_season.items():
        scored = f["scored"] or 1
        judg = f["judgements"] or 1
        out["seasons"][sid] = {
            "lessons": f["lessons"], "judgements": f["judgements"], "scored": f["scored"], "noRightAnswer": f["open"],
            "positions": {str(k): f["positions"][k] for k in sorted(f["positions"])},
            "maxPositionShare": round(max(f["positions"].values(), default=0) / scored, 3),
            "rightLongestShare": round(f["longest"] / scored, 3),
            "rightShortestShare": round(f["shortest"] / scored, 3),
            "rightAvgLen": round(f["rightLen"] / scored, 1),
            "wrongAvgLen": round(f["wrongLen"] / (f["wrongN"] or 1), 1),
            "lengthSpreadOver30pct": f["lengthRatioOver130"],
            "bands": {b: f["bands"][b] for b in BANDS},
            "bandShares": {b: round(f["bands"][b] / judg, 3) for b in BANDS},
            "unbanded": f["unbanded"],
            "cues": {k: {"with": round(v[0], 3), "without": round(v[1], 3), "separated": v[2]}
                     for k, v in cue_rates(scored_opts[sid]).items()},
        }
    return out


def print_text(r):
    bad = False
    for sid, s in r["seasons"].items():
        print(f"== {sid}: {s['lessons']} lessons, {s['judgements']} judgements "
              f"({s['scored']} scored, {s['noRightAnswer']} without a right answer)")
        pos_ok = s["maxPositionShare"] <= POSITION_LIMIT
        long_ok = s["rightLongestShare"] <= LONGEST_LIMIT
        print(f"  right-answer positions {s['positions']}  max share {s['maxPositionShare']:.0%}"
              f"  [{'ok' if pos_ok else 'OVER'} ≤{POSITION_LIMIT:.0%}]")
        print(f"  right option longest (ties count) {s['rightLongestShare']:.0%}"
              f"  [{'ok' if long_ok else 'OVER'} ≤{LONGEST_LIMIT:.0%}]"
              f"  shortest {s['rightShortestShare']:.0%}"
              f"  avg length right {s['rightAvgLen']} / wrong {s['wrongAvgLen']}"
              f"  options spread over 30 %: {s['lengthSpreadOver30pct']}")
        band_txt = "  ".join(f"{b}: {s['bands'][b]} ({s['bandShares'][b]:.0%})" for b in BANDS)
        bands_ok = all(v >= BAND_MIN for v in s["bandShares"].values())
        print(f"  age bands {band_txt}  unbanded {len(s['unbanded'])}"
              f"  [{'ok' if bands_ok else 'UNDER'} ≥{BAND_MIN:.0%} each]")
        for u in s["unbanded"]:
            print(f"    no age: {u}")
        bad |= not (pos_ok and long_ok and bands_ok)
        print(f"  a guesser right by a surface cue (picking options with it / without it; limit {CUE_LIMIT:.0%},"
              f" chance about 33 %)")
        for name, c in s["cues"].items():
            judged = c["separated"] >= CUE_EVIDENCE
            ok = not judged or (c["with"] <= CUE_LIMIT and c["without"] <= CUE_LIMIT)
            print(f"    {name:14s} {c['with']:4.0%} / {c['without']:4.0%}  ({c['separated']} told apart)"
                  f"  [{('ok' if ok else 'OVER') if judged else 'too few to judge'}]")
            bad |= not ok
    for key, label in (("locale", "locale word list"), ("variants", "variant characters"), ("zhu", "着/著 rule"),
                       ("templates", "templates")):
        items = r[key]
        print(f"== {label}: {len(items)} fault(s)")
        for it in items:
            print("  " + it)
        bad |= bool(items)
    print(f"== golden sentences repeated: {len(r['goldenRepeated'])}")
    for g, t in r["goldenRepeated"].items():
        print(f"  {g}  ({', '.join(t)})")
    bad |= bool(r["goldenRepeated"])
    print(f"== child names in more than three lessons: {len(r['namesInManyLessons'])}")
    for n, t in r["namesInManyLessons"].items():
        print(f"  {n}: {len(t)} ({', '.join(t)})")
    return bad


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sources", action="store_true", help="read content/lessons instead of app/assets/data")
    ap.add_argument("--weeks", nargs="*", help="only these lessons, e.g. s1:1-32 s2:1-16")
    ap.add_argument("--json", action="store_true", help="print JSON")
    args = ap.parse_args()
    chosen = parse_weeks(args.weeks)
    lessons = [x for x in load(args.sources) if chosen is None or (x[0], x[1]) in chosen]
    r = figures(lessons)
    if args.json:
        print(json.dumps(r, ensure_ascii=False, indent=1))
        return 0
    return 1 if print_text(r) else 0


if __name__ == "__main__":
    sys.exit(main())
