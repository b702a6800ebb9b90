// A stand-in page for the window's own tests: asks the native side whether git is there and shows it.
const root = document.getElementById("root");
const call = (cmd, args = {}) =>
  window.webkit.messageHandlers.quarvel.postMessage(JSON.stringify({ cmd, args }));
call("check_git_available").then(
  (text) => { root.textContent = "git: " + JSON.parse(text).version; root.dataset.state = "ready"; },
  (error) => { root.textContent = "failed: " + error.message; root.dataset.state = "failed"; },
);
