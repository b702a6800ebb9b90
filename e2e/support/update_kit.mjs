// What the update flow's end-to-end tests need: a minisign key pair and a certificate made for the
// run, builds of the program that trust them (the feed's address, the key, the certificate and the
// version are settings of the build), and an HTTPS feed on 127.0.0.1 serving the manifest and the
// packages. No key outlives the run.
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { createServer as createHttpsServer } from "node:https";
import { createServer } from "node:net";
import { availableParallelism } from "node:os";
import { dirname, join, resolve } from "node:path";

import { programPath, repoRoot } from "./session.mjs";

export function freeLoopbackPort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

// The trusted comment a release package is signed with: it names the package's file (the last segment of
// the address the manifest gives) and its version, and the updater installs nothing else.
export function releaseComment({ name, version, timestamp = Math.floor(Date.now() / 1000) }) {
  return `timestamp:${timestamp} file:${name} version:${version}`;
}

// A key pair in dir: the public key as the build takes it, and a signer of files.
export function makeKeys(dir) {
  mkdirSync(dir, { recursive: true });
  const pub = join(dir, "update.pub");
  const sec = join(dir, "update.key");
  execFileSync("minisign", ["-G", "-W", "-f", "-p", pub, "-s", sec], { stdio: "ignore" });
  return {
    pubkey: readFileSync(pub).toString("base64"),
    // The signature as the manifest carries it: the signature file's text in base64. It names the release:
    // the package's file as the feed serves it (by default "package", UpdateFeed.offer's path) and its version.
    sign(file, { version, name = "package" }) {
      if (!version) throw new Error("a release package is signed with its version");
      execFileSync("minisign", ["-S", "-s", sec, "-m", file, "-x", `${file}.minisig`, "-t", releaseComment({ name, version })], {
        stdio: "ignore",
      });
      return readFileSync(`${file}.minisig`).toString("base64");
    },
    // Signed as any other file the key holder signs: with minisign's own trusted comment, which names no release.
    signOther(file) {
      execFileSync("minisign", ["-S", "-s", sec, "-m", file, "-x", `${file}.minisig`], { stdio: "ignore" });
      return readFileSync(`${file}.minisig`).toString("base64");
    },
  };
}

// A certificate for 127.0.0.1, made for this run.
export function makeCertificate(dir) {
  mkdirSync(dir, { recursive: true });
  const certFile = join(dir, "feed-cert.pem");
  const keyFile = join(dir, "feed-key.pem");
  execFileSync("openssl", [
    "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", keyFile, "-out", certFile,
  ], { stdio: "ignore" });
  return { certFile, cert: readFileSync(certFile), key: readFileSync(keyFile) };
}

// The build folder of the program under test, when it was built from this source tree: it exports its
// libraries and page (quarvel-libraries.cmake), which a build that differs only in its settings links as
// they are. Null for a program built elsewhere.
function programBuildFolder() {
  const folder = dirname(resolve(programPath));
  try {
    if (!existsSync(join(folder, "quarvel-libraries.cmake"))) return null;
    const built = realpathSync(join(folder, "include/main/main"));
    return built === realpathSync(join(repoRoot, "src/main")) ? folder : null;
  } catch {
    return null;
  }
}

// Builds the program with these settings into buildDir (kept between runs, so that only what the
// settings touch is built again) and copies it to out. Beside the program under test's build folder it
// compiles only the settings and the window's entry, and links that folder's libraries and page;
// otherwise it builds the whole program, embedding the page already built in ui/dist. A Release build
// without debug information, as the program under test is built. A compiler launcher the environment
// names (CMAKE_CXX_COMPILER_LAUNCHER, which CMake reads itself) is used.
export function buildProgram({ buildDir = join(repoRoot, "build-e2e-update"), out, version, endpoint, pubkey, caFile }) {
  const built = programBuildFolder();
  execFileSync("cmake", [
    "-S", repoRoot, "-B", buildDir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DQUARVEL_BUILD_UI=OFF",
    `-DQUARVEL_PREBUILT_LIBRARIES=${built ? join(built, "quarvel-libraries.cmake") : ""}`,
    `-DQUARVEL_PAGE_DIR=${join(repoRoot, "ui/dist")}`, `-DQUARVEL_APP_VERSION=${version}`,
    `-DQUARVEL_UPDATE_ENDPOINT=${endpoint}`, `-DQUARVEL_UPDATER_PUBKEY=${pubkey}`,
    `-DQUARVEL_UPDATE_CA_FILE=${caFile}`,
  ], { stdio: "ignore" });
  const jobs = Math.max(2, Math.min(4, availableParallelism()));
  execFileSync("cmake", ["--build", buildDir, "--target", "quarvel", `-j${jobs}`], { stdio: "ignore" });
  mkdirSync(join(out, ".."), { recursive: true });
  copyFileSync(join(buildDir, "quarvel"), out);
  return out;
}

// The feed: each path answers what route() last set for it (404 otherwise).
export class UpdateFeed {
  constructor({ cert, key, port }) {
    this.port = port;
    this.routes = new Map();
    this.requests = [];
    this.sockets = new Set();
    this.server = createHttpsServer({ cert, key }, (request, response) => {
      this.requests.push(request.url);
      const answer = this.routes.get(request.url);
      if (!answer) {
        response.writeHead(404).end("not found");
        return;
      }
      const body = Buffer.from(answer.body ?? "");
      response.writeHead(answer.status ?? 200, { "Content-Length": body.length, ...(answer.headers ?? {}) });
      if (answer.trickle) {
        // One byte a second, until the client gives up (or the feed stops).
        response.flushHeaders();
        let sent = 0;
        const timer = setInterval(() => {
          if (sent >= body.length) {
            clearInterval(timer);
            response.end();
            return;
          }
          response.write(body.subarray(sent, sent + 1));
          sent += 1;
        }, 1000);
        response.on("close", () => clearInterval(timer));
        return;
      }
      if (!answer.gate) {
        response.end(body);
        return;
      }
      // A held answer: the first half of the body now, the rest once the gate opens.
      const cut = Math.floor(body.length / 2);
      response.write(body.subarray(0, cut));
      answer.gate.then(() => response.end(body.subarray(cut)));
    });
  }

  url(path) {
    return `https://127.0.0.1:${this.port}${path}`;
  }

  // How many times a path was asked for.
  asked(path) {
    return this.requests.filter((p) => p === path).length;
  }

  route(path, answer) {
    this.routes.set(path, answer);
  }

  // No manifest: the manifest's address answers 404.
  withdraw() {
    this.routes.delete("/latest.json");
    this.requests = [];
  }

  // Serves a package and the manifest that offers it. With a gate (a promise) the package's last bytes
  // wait for it, so that a download can be seen under way; with trickle the package comes one byte a second.
  offer({ version, notes, file, signature, packagePath = "/package", gate, trickle = false }) {
    this.route(packagePath, { body: readFileSync(file), headers: { "Content-Type": "application/octet-stream" }, gate, trickle });
    const manifest = {
      version, notes, pub_date: "2026-12-16T10:00:00Z",
      platforms: { "linux-x86_64": { url: this.url(packagePath), signature } },
    };
    this.route("/latest.json", { body: JSON.stringify(manifest), headers: { "Content-Type": "application/json" } });
    return manifest;
  }

  start() {
    this.server.on("connection", (socket) => {
      this.sockets.add(socket);
      socket.on("close", () => this.sockets.delete(socket));
    });
    return new Promise((resolveStart) => this.server.listen(this.port, "127.0.0.1", resolveStart));
  }

  stop() {
    for (const socket of this.sockets) socket.destroy();
    return new Promise((resolveStop) => this.server.close(resolveStop));
  }
}

// A copy of a file with one byte changed.
export function tamperedCopy(file, out) {
  const bytes = readFileSync(file);
  bytes[bytes.length - 100] ^= 0x01;
  writeFileSync(out, bytes);
  return out;
}
