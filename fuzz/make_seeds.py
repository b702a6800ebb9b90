#!/usr/bin/env python3
"""Writes the fuzz targets' starting inputs into fuzz/seeds/<target>/, from the cases the tests use.
Run again after changing a case here; the seeds are kept in the repository. The commit-graph files
are written by git (on PATH) over small histories made here."""
import json
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
US = "\x1f"

ROWS = ("check_git_available open_repo init_repo clone_repo check_git_identity set_git_identity status "
        "stage_file unstage_file discard_file repo_fingerprint file_diff file_hunks stage_hunk discard_hunk "
        "diff_name_status stage_hunk_lines unstage_hunk_lines discard_hunk_lines commit commit_graph "
        "list_branches switch_branch create_branch undo_create_branch list_stashes stash stash_pop pop_stash "
        "apply_stash drop_stash run_raw_command merge_preview merge_branch continue_merge abort_merge "
        "rebase_preflight rebase_branch rebase_status continue_rebase abort_rebase revert_to_commit "
        "continue_revert abort_revert reset_preflight reset_to_commit hard_reset_to uncommit_to "
        "conflicted_files has_conflict_markers pull push force_push load_undo_history "
        "save_undo_history").split()

# Every argument any command reads, with a value of its type; the fuzzer takes it from there.
ALL_ARGS = {
    "repoPath": "/nonexistent/quarvel-fuzz/repo", "path": "a.txt", "branch": "feature",
    "name": "topic", "email": "a@example.com", "startPoint": "HEAD~1", "input": "status --short",
    "relative": "sub/dir", "target": "main", "targetHash": "0123abc", "mode": "mixed",
    "hunkIndex": 0, "lines": [1, 2], "staged": False, "limit": 30, "message": "a message",
    "stashRef": "stash@{0}", "range": "HEAD~1..HEAD", "paths": ["a.txt", "f[1].txt"],
    "url": "/nonexistent/quarvel-fuzz/remote.git", "destinationDir": "/nonexistent/quarvel-fuzz",
    "remoteUrl": None, "with": None,
    "entries": [{"id": "1", "kind": "commit", "action": {"hash": "abc"}, "label": "Commit",
                 "timestamp_ms": 1700000000000}],
}
ODD_ARGS = [
    {"repoPath": ""}, {"repoPath": "/r", "limit": 1e400}, {"repoPath": "/r", "limit": -1},
    {"repoPath": "/r", "limit": 18446744073709551616}, {"repoPath": "/r", "limit": 2.5},
    {"repoPath": "/r", "branch": "feature\u0000junk"}, {"repoPath": 5}, [], None,
    {"repoPath": "/r", "lines": [1, -2, "3"]}, {"repoPath": "/r", "entries": [[1, 2, 3, 4, 5, 6]]},
    {"repoPath": "/r", "paths": None, "message": None},
]

CASES = {
    "command_args": [r + "\n" + json.dumps(ALL_ARGS) for r in ROWS]
    + [r + "\n" + json.dumps(o) for r, o in zip(ROWS[::4], ODD_ARGS * 2)]
    + ["commit_graph\n{\"repoPath\":\"/r\",\"limit\":1e400}"],
    "undo_history": [
        "[]", "[\n  {\n    \"id\": \"1\",\n    \"kind\": \"commit\",\n    \"action\": {\"b\": [1, 2.5, null], \"a\": true},\n"
        "    \"label\": \"Commit \\u00e9\",\n    \"timestamp_ms\": -9223372036854775808\n  }\n]",
        "[[\"1\",\"stash\",null,\"Stash\",0]]", "[{\"id\":\"1\",\"id\":\"2\"}]",
        "[" * 130 + "]" * 130, "[{\"id\":\"x\",\"kind\":\"k\",\"action\":1e400,\"label\":\"l\",\"timestamp_ms\":1}]",
        "[] x", "\ufeff[]",
    ],
    "status_z": ["R  new.txt\0old.txt\0 M my file.txt\0?? notes/\0MM\0 D\0A  x\0", "", "UU both\0!! ignored\0",
                 "C  copy\0src\0 T link\0AD gone\0"],
    "log_line": ["abc" + US + "p1 p2" + US + "Ann" + US + "2 days ago" + US + "subject" + US
                 + "HEAD -> main, origin/main, tag: v1\n" + "p1" + US + US + "a" + US + "d" + US + "s" + US,
                 "h2" + US + US + "a" + US + "d" + US + "s" + US, "h3" + US + "p" + US + "a" + US + "d" + US + "s"],
    "branch_line": ["*" + US + "main" + US + "origin/main" + US + "ahead 2, behind 1",
                    " " + US + "feature/login" + US + US, " " + US + "old" + US + "origin/old" + US + "gone",
                    " " + US + "odd" + US + "origin/odd" + US + "ahead x, behind +4", " " + US + "short",
                    " " + US + "a|b" + US + US, "no separator"],
    "stash_line": ["stash@{2}" + US + "3 days ago" + US + "On main: a" + US + "b",
                   "stash@{0}" + US + "now" + US + "WIP on feature/x: abc123 msg",
                   "stash@{1}" + US + "1 hour ago" + US + "WIP on (no branch): abc123 msg",
                   "stash@{0}" + US + "only two fields", "no separators"],
    "name_status_z": ["M\0a.txt\0R100\0old.txt\0new.txt\0", "A\0my file.txt\0D\0gone\0C75\0src\0copy\0T\0link\0U\0both\0\0\0",
                      "M\0", "R100\0old\0", ""],
    "merge_tree": ["4b825dc\n100644 aaa 1\tnotes.txt\n100644 bbb 2\tnotes.txt\n100644 ccc 3\tnotes.txt\n"
                   "100644 ddd 2\tsrc/app.cc\n\nAuto-merging notes.txt\nCONFLICT (content): x\tno.txt\n",
                   "4b825dc\r\n100644 aaa 1\tcrlf.txt\r\n\r\n", "4b825dc\n100644 aaa 1\tpath\twith extra\n",
                   "4b825dc\nno tab on this line\n100644 aaa 2\tkept.txt\n", "100644 aaa 1\tfirst line is the tree\n", ""],
    "unified_diff": ["diff --git a/a b/a\n--- a/a\n+++ b/a\n@@ -1 +1 @@\n-a\n+b\n@@ -9 +9 @@ f()\n x\n",
                     "h\n@@ -1 +1 @@\n-a\r\n+b\r\n\\ No newline at end of file", "h\n@@ -1 +1 @@\n-a\r\n+b\r\n",
                     "h\n@@ -1,3 +1,3 @@\n a\n\n+c\n", "Binary files a/x and b/x differ\n", "h\n@\n@@", "",
                     "\nh\n@@ -1 +1 @@\n-a\r\r\n+b\r", "h\r\n@@ -1 +1 @@\n x\r\ny\rz\ndiff --git a/b b/b\n@@ -2 +2 @@\n"],
    # Bytes the generator reads: the three flags, a count, kinds and texts, then the selection.
    "line_staging": ["\x00\x00\x01\x03\x00\x00\x01\x01\x02\x01\x00\x00\xff\x00\xff\x00",
                     "\x01\x00\x01\x02\x00\x00\x02\x01\xff\xff\xff\xff", "\x01\x01\x00\x04\x01\x00\x02\x01\x00\x02\x02\x03\xff\x00\xff\x00\xff",
                     "\x00\x01\x01\x02\x00\x00\x02\x02\x00\xff\x00\xff",
                     # a last line losing its line feed while a line is added before it, discarded
                     "\x41\x01\x00\x04\x01\x00\x31\x02\x00\x00\x02\x5d\x00\xe8\xe8\xe8\xff"],
    "word_splitter": ["commit -m 'a message' --author=\"A B <a@b>\"", "log ''", "a'b'\"c\"d", "'unclosed", "\"",
                      "\u00a0status\u2003-s", "x\\ y"],
    "display_command": ["status\0--short", "commit\0-m\0two words", "\0", "a\"b\0c\\d", "tab\there\0\u00a0",
                        "caf\u00e9\0\xff\xfe"],
    # Plain runs with what needs care at and around the eight-byte steps the writer takes.
    "json_string": ["", "plain text of more than eight bytes", "1234567\"", "12345678\\x", "123456789\n\t\r\b\f",
                    "\x01\x1f\x7f\0 and more", "1234567\u00e9 caf\u00e9 \u2713 \U0001f600",
                    "1234567\udce2\udc9c then 8 bytes", "bad \udcff byte \udcc0\udcaf \udced\udca0\udc80 \udcf4\udc90\udc80\udc80"],
    "asset_lookup": ["/", "/index.html", "/assets/index-R6uQhg_-.js", "/docs/", "/about", "/a%zz", "/100%", "/%",
                     "/a%2", "/caf%C3%A9.svg", "/%2e%2e/%2e%2e/etc/passwd", "quarvel://app/docs?x#y",
                     "https://user@Host:8080/x", "//", ""],
}

for target, cases in CASES.items():
    folder = os.path.join(HERE, "seeds", target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for i, case in enumerate(cases):
        data = case.encode("utf-8", "surrogateescape") if target != "line_staging" else case.encode("latin-1")
        with open(os.path.join(folder, "case-%02d" % i), "wb") as f:
            f.write(data)


def commit_graph_seeds():
    """git's commit-graph files over a small history with merges: with corrected dates (one of them
    too large for four bytes), with levels only, and of a SHA-256 repository."""
    seeds = []
    for init, config in (([], []), ([], ["-c", "commitGraph.generationVersion=1"]),
                         (["--object-format=sha256"], [])):
        with tempfile.TemporaryDirectory() as repo:
            env = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", HOME=repo)
            run = lambda *args, **kw: subprocess.run(["git", "-C", repo, *args], env=env, check=True,
                                                    capture_output=True, **kw)
            run("init", "-q", *init)
            stream = ""
            history = [("main", 1000, []), ("main", 2000, [1]), ("side", 3000, [1]), ("main", 4000, [2, 3]),
                       ("side", 3_000_000_000, [4]), ("side", 5, [5]), ("main", 6000, [4])]
            for n, (branch, when, parents) in enumerate(history):
                stream += "commit refs/heads/%s\nmark :%d\n" % (branch, n + 1)
                stream += "committer C <c@example.com> %d +0000\ndata 2\nc%d\n" % (when, n)
                for k, parent in enumerate(parents):
                    stream += ("from" if k == 0 else "merge") + " :%d\n" % parent
                stream += "\n"
            run("fast-import", "--quiet", input=stream.encode())
            run(*config, "commit-graph", "write", "--reachable")
            with open(os.path.join(repo, ".git", "objects", "info", "commit-graph"), "rb") as f:
                seeds.append(f.read())
    return seeds


folder = os.path.join(HERE, "seeds", "commit_graph")
shutil.rmtree(folder, ignore_errors=True)
os.makedirs(folder)
for i, seed in enumerate(commit_graph_seeds()):
    with open(os.path.join(folder, "case-%02d" % i), "wb") as f:
        f.write(seed)
