#!/usr/bin/env python3
"""Generates the benchmark repository with git fast-import.

The history: 100,000 commits on main and short topic lines that fork from it and merge back (so the
graph has merges every few commits), a tag every 1,000 commits on main, and 300 feature branches near
the tip, each tracking a remote-tracking branch under refs/remotes/origin that is ahead, behind, both
or level with it. The last commit's tree holds 20,000 files, checked out as the working tree.

The dates run from 2015 on, a minute to an hour apart; a history too long to end before 2025 at that pace
(more than about 170,000 commits) has its gaps shortened in proportion, so that every date stays in the
past: a tip dated decades ahead would make git's date-ordered walks (ahead/behind counts among them) go
through the whole history before they can stop.

The wide shape (--shape wide) stands for a project whose history is many topics at once: dozens of
topic branches open at the same time (40 by default), each growing for a while and merged into main
at its own time, so the graph has that many lines alive side by side, and a thousand tags along main.
The feature branches near the tip are made as in the default shape; the topics still open at the end
stay as branches under refs/heads/topics/.

usage: make_repo.py FOLDER [--commits N] [--files N] [--branches N] [--shape narrow|wide]
                           [--topics N] [--tags N]
"""

import argparse
import os
import random
import subprocess
import sys
import time

AUTHORS = [f"Dev {chr(ord('A') + i)} <dev{i}@example.com>" for i in range(20)]
START_TIME = 1_420_070_400  # 2015-01-01
END_TIME = 1_735_689_600  # 2025-01-01: the newest date main may reach
MEAN_GAP = (60 + 3600) / 2


def file_path(n):
    # Three levels keep every tree small: 20 x 20 x 50 for 20,000 files.
    return f"src{n // 1000:02d}/mod{n // 50 % 20:02d}/file{n % 50:02d}.txt"


class Stream:
    def __init__(self, out, gap_scale=1.0):
        self.out = out
        self.mark = 0
        self.time = START_TIME
        self.gap_scale = gap_scale

    def write(self, text):
        self.out.write(text.encode())

    def data(self, payload):
        raw = payload.encode()
        self.out.write(b"data %d\n" % len(raw))
        self.out.write(raw)
        self.out.write(b"\n")

    def commit(self, ref, parents, message, changes, rng):
        self.mark += 1
        gap = rng.randint(60, 3600)
        self.time += gap if self.gap_scale >= 1.0 else max(1, round(gap * self.gap_scale))
        author = AUTHORS[rng.randrange(len(AUTHORS))]
        self.write(f"commit {ref}\nmark :{self.mark}\n")
        self.write(f"author {author} {self.time} +0000\ncommitter {author} {self.time} +0000\n")
        self.data(message)
        if parents:
            # A ref name copies that branch's tree in memory; a mark may have to read it back from
            # the pack being written, which is slow.
            first = parents[0]
            self.write(f"from {first}\n" if isinstance(first, str) else f"from :{first}\n")
            for other in parents[1:]:
                self.write(f"merge :{other}\n")
        for path, content in changes:
            self.write(f"M 100644 inline {path}\n")
            self.data(content)
        self.write("\n")
        return self.mark


def edit(rng, files, serial):
    n = rng.randrange(files)
    return [(file_path(n), f"file {n} edit {serial}\n")]


def grow_wide(s, rng, main, made, commits, files, topics, tags):
    """Dozens of topics open at once on top of `main` (marks), each merged back at its own time."""
    open_topics = {}  # topic number -> its newest commit's mark
    next_topic = 0
    # Main's own commits (merges and its own work) are somewhat over a quarter of the history: a tag
    # every so many of them gives about `tags`.
    tag_every = max(1, commits * 27 // 100 // max(1, tags))
    tagged = 0
    tagged_marks = set()
    main_commits = 0
    while made < commits:
        roll = rng.random()
        if len(open_topics) < topics and roll < 0.25:
            # A topic forks from main's tip (a ref name copies that tree in memory, as above).
            next_topic += 1
            ref = f"refs/heads/topics/t{next_topic:05d}"
            open_topics[next_topic] = s.commit(ref, ["refs/heads/main"], f"topic {next_topic} start {made}\n", [], rng)
        elif open_topics and roll < 0.70:
            # A topic goes on: a commit on top of its own branch (kept in memory by fast-import).
            n = rng.choice(list(open_topics))
            ref = f"refs/heads/topics/t{n:05d}"
            open_topics[n] = s.commit(ref, [], f"topic {n} work {made}\n", [], rng)
        elif open_topics and roll < 0.85:
            # The oldest topics are the likeliest to be merged: main takes one in.
            n = min(open_topics) if rng.random() < 0.5 else rng.choice(list(open_topics))
            tip = open_topics.pop(n)
            main.append(s.commit("refs/heads/main", [main[-1], tip], f"Merge topic {n} {made}\n", [], rng))
            s.write(f"reset refs/heads/topics/t{n:05d}\nfrom 0000000000000000000000000000000000000000\n\n")
            main_commits += 1
        else:
            main.append(s.commit("refs/heads/main", [main[-1]], f"main work {made}\n", edit(rng, files, made), rng))
            main_commits += 1
        made += 1
        if main_commits and main_commits % tag_every == 0 and tagged < tags and tagged < main_commits // tag_every:
            tagged += 1
            tagged_marks.add(main[-1])
            s.write(f"reset refs/tags/v{tagged}\nfrom :{main[-1]}\n\n")
    # Where main took fewer commits than expected, the rest go on its newest untagged commits.
    for mark in reversed(main):
        if tagged >= tags:
            break
        if mark in tagged_marks:
            continue
        tagged += 1
        s.write(f"reset refs/tags/v{tagged}\nfrom :{mark}\n\n")
    return made


def generate(out, commits, files, branches, seed=7, shape="narrow", topics=40, tags_wanted=1000):
    rng = random.Random(seed)
    s = Stream(out, min(1.0, (END_TIME - START_TIME) / (commits * MEAN_GAP)))
    root = s.commit("refs/heads/main", [], "initial import\n",
                    [(file_path(n), f"file {n}\n") for n in range(files)], rng)
    main = [root]
    made = 1
    tags = 0
    if shape == "wide":
        made = grow_wide(s, rng, main, made, commits, files, topics, tags_wanted)
    while made < commits:
        # A topic line forks from main, main moves on, and the topic is merged back.
        topic_len = min(rng.randint(1, 8), commits - made)
        topic = "refs/heads/main"  # the fork point is main's tip
        for i in range(topic_len):
            # Topic commits leave the tree as it is: a topic that changed files would make
            # fast-import read its fork point's tree back from the pack it is writing, which costs
            # minutes over the whole history. The log and the branch counts only walk commits.
            topic = s.commit("refs/heads/topic", [topic], f"topic work {made}\n", [], rng)
            made += 1
        for i in range(min(rng.randint(0, 4), commits - made)):
            main.append(s.commit("refs/heads/main", [main[-1]], f"main work {made}\n", edit(rng, files, made), rng))
            made += 1
        if made < commits:
            main.append(s.commit("refs/heads/main", [main[-1], topic], f"Merge topic {made}\n", [], rng))
            made += 1
        while tags < len(main) // 1000:
            tags += 1
            s.write(f"reset refs/tags/v{tags}\nfrom :{main[tags * 1000 - 1]}\n\n")

    # The feature branches and their remote-tracking branches start from older commits: finish the
    # pack first, so that reading those back is an ordinary read.
    s.write("checkpoint\n\n")
    for b in range(branches):
        name = f"feature/b{b:03d}"
        base = main[-1 - rng.randrange(min(3000, len(main)))]
        kind = b % 4  # ahead, behind, both, level
        local_extra = rng.randint(1, 5) if kind in (0, 2) else 0
        remote_extra = rng.randint(1, 3) if kind in (1, 2) else 0
        remote = base
        for i in range(remote_extra):
            remote = s.commit(f"refs/remotes/origin/{name}", [remote], f"{name} pushed {i}\n", edit(rng, files, b), rng)
        local = base
        for i in range(local_extra):
            local = s.commit(f"refs/heads/{name}", [local], f"{name} work {i}\n", edit(rng, files, b), rng)
        s.write(f"reset refs/heads/{name}\nfrom :{local}\n\n")
        s.write(f"reset refs/remotes/origin/{name}\nfrom :{remote}\n\n")
    s.write(f"reset refs/remotes/origin/main\nfrom :{main[-3]}\n\n")
    s.write("reset refs/heads/main\nfrom :%d\n\n" % main[-1])
    s.write("done\n")
    return branches


def git(folder, *args, **kwargs):
    return subprocess.run(["git", "-C", folder, *args], check=True, **kwargs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--commits", type=int, default=100_000)
    parser.add_argument("--files", type=int, default=20_000)
    parser.add_argument("--branches", type=int, default=300)
    parser.add_argument("--shape", choices=["narrow", "wide"], default="narrow")
    parser.add_argument("--topics", type=int, default=40)
    parser.add_argument("--tags", type=int, default=1000)
    args = parser.parse_args()
    if os.path.exists(args.folder) and os.listdir(args.folder):
        sys.exit(f"{args.folder} exists and is not empty")

    started = time.time()
    subprocess.run(["git", "init", "-q", "-b", "main", args.folder], check=True)
    for key, value in [("gc.auto", "0"), ("core.commitGraph", "true"), ("fetch.writeCommitGraph", "false"),
                       ("user.name", "Bench"), ("user.email", "bench@example.com")]:
        git(args.folder, "config", key, value)
    # glibc's default heap trimming makes fast-import give memory back and take it again for every
    # object (minutes of system time); a high trim threshold keeps the heap.
    env = dict(os.environ, GLIBC_TUNABLES="glibc.malloc.trim_threshold=1073741824:glibc.malloc.top_pad=67108864")
    # Every open topic is a branch fast-import keeps in memory.
    importer = subprocess.Popen(["git", "-C", args.folder, "fast-import", "--quiet", "--done",
                                 f"--active-branches={max(5, args.topics + 8)}"],
                                stdin=subprocess.PIPE, env=env)
    generate(importer.stdin, args.commits, args.files, args.branches, shape=args.shape,
             topics=args.topics, tags_wanted=args.tags)
    importer.stdin.close()
    if importer.wait() != 0:
        sys.exit("fast-import failed")
    git(args.folder, "update-ref", "-d", "refs/heads/topic")

    # Upstreams: written straight into the config file, one section per branch.
    with open(os.path.join(args.folder, ".git", "config"), "a") as config:
        config.write('[remote "origin"]\n\turl = /nonexistent/origin.git\n'
                     "\tfetch = +refs/heads/*:refs/remotes/origin/*\n")
        for name in ["main"] + [f"feature/b{b:03d}" for b in range(args.branches)]:
            config.write(f'[branch "{name}"]\n\tremote = origin\n\tmerge = refs/heads/{name}\n')

    git(args.folder, "checkout", "-q", "-f", "main")
    # Let the files' times fall behind the index's, so status sees a clean, settled index.
    time.sleep(1.1)
    git(args.folder, "status", "--porcelain", stdout=subprocess.DEVNULL)
    print(f"generated {args.folder} in {time.time() - started:.1f} s")


if __name__ == "__main__":
    main()
