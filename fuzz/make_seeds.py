#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from
the shipped course files and the test fixtures. Run from the repository root
after either changes; the seeds are kept in the repository."""
import json
import os
import shutil

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, 'fuzz', 'corpus')


def read(*path):
    with open(os.path.join(ROOT, *path), 'rb') as f:
        return f.read()


def dumps(value):
    return json.dumps(value, ensure_ascii=False, separators=(',', ':')).encode('utf-8')


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def content_loader():
    shipped = 'app/assets/data'
    for season in ('s1', 's2'):
        full = json.loads(read(shipped, season + '.json'))
        # Small seeds: a whole season file is too large for quick mutation.
        for start in (0, 10, 20):
            part = dict(full)
            part['weeks'] = full['weeks'][start:start + 2]
            write('content_loader', f'shipped_{season}_w{start}.json', b's' + dumps(part))
    for fixture, names in (('course', ('s1.json', 'season2.json')), ('speech', ('s1.json', 's2.json'))):
        for name in names:
            write('content_loader', f'fixture_{fixture}_{name}', b's' + read('tests/fixtures', fixture, 'data', name))
    scenes = json.loads(read(shipped, 'scenes.json'))
    for start in (0, 50, 100):
        write('content_loader', f'shipped_scenes_{start}.json', b'c' + dumps({'scenes': scenes['scenes'][start:start + 3]}))
    write('content_loader', 'fixture_scenes.json', b'c' + read('tests/fixtures/course/data/scenes.json'))
    write('content_loader', 'shipped_phonetics.json', b'p' + read(shipped, 'phonetics.json'))
    write('content_loader', 'fixture_phonetics.json', b'p' + read('tests/fixtures/course/data/phonetics.json'))


def learner_values():
    sep = b'\x1e'
    records = [{'d': 1, 'a': ['先停三秒'], 'ts': 1765800000000}, {'d': 3, 'a': [], 'ts': 1765972800000}]
    seeds = {
        'typical': [b'S' + dumps({'s1-w1': 1765800000000, 's1-w3': 1765800000001.5}),
                    b'S' + dumps({'s1-w3': '這週做到了兩次', 's2-w1': 42}),
                    b'S' + dumps({'punch_s1-3': records, 'punch_s2-1': [{'d': 9, 'ts': -1}]}),
                    b'Ss1-w3', b'I2'],
        'empty': [b'', b'', b'', b'', b''],
        'undecodable': [b'S{broken', b'S[1,2]', b'S', b'Ss1-wx', b'I7'],
        'wrong_types': [b'I5', b'B1', b'Labc\x1fdef', b'I3', b'Sdark'],
        'odd_records': [b'S{}', b'S{}', b'S' + dumps({'punch_s1-1': [{'d': '1'}, {'a': 'x'}, {'ts': 1e300}, {}]}),
                        b'S-w3', b'I-1'],
    }
    for name, fields in seeds.items():
        write('learner_values', name, sep.join(fields))


def speech_text():
    lines = [entry['in'] for entry in json.loads(read('tests/read_aloud/ecma_expected.json'))['lines']]
    per_seed = 40
    for i in range(0, len(lines), per_seed):
        text = '\n'.join(lines[i:i + per_seed])
        write('speech_text', f'differential_{i // per_seed:03d}', text.encode('utf-16-le', 'surrogatepass'))
    # One lesson as the screen speaks it: sections separated by blank lines.
    week = json.loads(read('app/assets/data/s1.json'))['weeks'][0]
    sections = ['\n'.join(str(p) for p in slide.get('paras', [])) for slide in week.get('slides', [])]
    write('speech_text', 'lesson_s1_w1', '\n\n'.join(sections).encode('utf-16-le', 'surrogatepass'))


if __name__ == '__main__':
    for target in ('content_loader', 'learner_values', 'speech_text'):
        shutil.rmtree(os.path.join(CORPUS, target), ignore_errors=True)
    content_loader()
    learner_values()
    speech_text()
