//! A language-server session with rust-analyzer, as an editor holds one:
//! JSON-RPC messages framed by `Content-Length` headers on its stdin and
//! stdout. The client asks for no settings, answers the server's requests
//! as a client without any would, and reads positions in UTF-8 bytes.

use std::collections::VecDeque;
use std::io::{BufRead, BufReader, Write};
use std::path::Path;
use std::process::{Child, ChildStdin, Command, Stdio};
use std::sync::mpsc::{channel, Receiver, RecvTimeoutError};
use std::sync::{Arc, Mutex};
use std::thread;
use std::time::{Duration, Instant};

use serde_json::{json, Value};

use crate::check::{failed, Problem};
use crate::process::quoted;

/// How many lines of the server's stderr a failure shows.
const LOG_LINES: usize = 15;

pub struct Session {
    child: Child,
    stdin: ChildStdin,
    messages: Receiver<Value>,
    log: Arc<Mutex<VecDeque<String>>>,
    next_id: u64,
    quiescent: bool,
}

/// A `file://` URI of an absolute path.
pub fn uri(path: &Path) -> String {
    let mut uri = String::from("file://");
    for byte in path.to_string_lossy().bytes() {
        match byte {
            b'A'..=b'Z' | b'a'..=b'z' | b'0'..=b'9' | b'/' | b'-' | b'_' | b'.' | b'~' => {
                uri.push(byte as char)
            }
            _ => uri.push_str(&format!("%{byte:02X}")),
        }
    }
    uri
}

/// One message's body, or `None` at the end of the stream.
fn read_message(stream: &mut impl BufRead) -> Option<Value> {
    let mut length = None;
    loop {
        let mut header = String::new();
        if stream.read_line(&mut header).ok()? == 0 {
            return None;
        }
        let header = header.trim();
        if header.is_empty() {
            break;
        }
        if let Some((name, value)) = header.split_once(':') {
            if name.eq_ignore_ascii_case("content-length") {
                length = value.trim().parse::<usize>().ok();
            }
        }
    }
    let mut body = vec![0; length?];
    stream.read_exact(&mut body).ok()?;
    serde_json::from_slice(&body).ok()
}

impl Session {
    /// Starts `command` (rust-analyzer, its working directory the
    /// workspace) and initializes a session with `root` as the workspace.
    pub fn start(mut command: Command, root: &Path) -> Result<Self, Problem> {
        let mut child = command
            .stdin(Stdio::piped())
            .stdout(Stdio::piped())
            .stderr(Stdio::piped())
            .spawn()
            .map_err(|error| failed(format!("cannot start rust-analyzer: {error}")))?;
        let (stdin, stdout, stderr) = (
            child.stdin.take().expect("piped"),
            child.stdout.take().expect("piped"),
            child.stderr.take().expect("piped"),
        );
        let (sender, messages) = channel();
        thread::spawn(move || {
            let mut stdout = BufReader::new(stdout);
            while let Some(message) = read_message(&mut stdout) {
                if sender.send(message).is_err() {
                    return;
                }
            }
        });
        let log = Arc::new(Mutex::new(VecDeque::new()));
        let sink = Arc::clone(&log);
        thread::spawn(move || {
            for line in BufReader::new(stderr).lines().map_while(Result::ok) {
                let mut log = sink.lock().expect("log");
                if log.len() == LOG_LINES {
                    log.pop_front();
                }
                log.push_back(line);
            }
        });
        let mut session = Session {
            child,
            stdin,
            messages,
            log,
            next_id: 0,
            quiescent: false,
        };
        let answer = session.request(
            "initialize",
            json!({
                "processId": std::process::id(),
                "rootUri": uri(root),
                "capabilities": {
                    "general": {"positionEncodings": ["utf-8"]},
                    "textDocument": {
                        "hover": {"contentFormat": ["markdown"]},
                        "diagnostic": {},
                    },
                    "experimental": {"serverStatusNotification": true},
                },
                // No `cargo check` on save and no indexing of every crate
                // ahead: only what the questions need.
                "initializationOptions": {"checkOnSave": false, "cachePriming": {"enable": false}},
            }),
            Duration::from_secs(60),
        )?;
        let encoding = &answer["capabilities"]["positionEncoding"];
        if encoding != "utf-8" {
            return Err(failed(format!(
                "rust-analyzer chose the position encoding {encoding}, not utf-8"
            )));
        }
        session.notify("initialized", json!({}))?;
        Ok(session)
    }

    /// The last lines rust-analyzer wrote to its stderr, for a failure.
    pub fn log(&self) -> String {
        let log = self.log.lock().expect("log");
        let lines: Vec<&str> = log.iter().map(String::as_str).collect();
        quoted(&lines.join("\n"))
    }

    fn send(&mut self, message: Value) -> Result<(), Problem> {
        let mut body = message;
        body["jsonrpc"] = json!("2.0");
        let body = body.to_string();
        write!(self.stdin, "Content-Length: {}\r\n\r\n{body}", body.len())
            .and_then(|()| self.stdin.flush())
            .map_err(|error| {
                failed(format!(
                    "rust-analyzer took no message: {error}\n{}",
                    self.log()
                ))
            })
    }

    pub fn notify(&mut self, method: &str, params: Value) -> Result<(), Problem> {
        self.send(json!({"method": method, "params": params}))
    }

    pub fn open(&mut self, path: &Path, text: &str) -> Result<(), Problem> {
        self.notify(
            "textDocument/didOpen",
            json!({"textDocument": {"uri": uri(path), "languageId": "rust", "version": 1, "text": text}}),
        )
    }

    /// The next message, with the server's own requests answered and its
    /// status noted on the way; `None` when `deadline` passes.
    fn next(&mut self, deadline: Instant) -> Result<Option<Value>, Problem> {
        let wait = deadline.saturating_duration_since(Instant::now());
        let message = match self.messages.recv_timeout(wait) {
            Ok(message) => message,
            Err(RecvTimeoutError::Timeout) => return Ok(None),
            Err(RecvTimeoutError::Disconnected) => {
                let status = self.child.wait().map(|s| s.to_string()).unwrap_or_default();
                return Err(failed(format!(
                    "rust-analyzer exited ({status})\n{}",
                    self.log()
                )));
            }
        };
        if let (Some(id), Some(method)) = (message.get("id"), message["method"].as_str()) {
            // A client with no settings: every item it asks for is null.
            let result = match method {
                "workspace/configuration" => {
                    let items = message["params"]["items"].as_array().map_or(0, Vec::len);
                    Value::Array(vec![Value::Null; items])
                }
                _ => Value::Null,
            };
            self.send(json!({"id": id, "result": result}))?;
        } else if message["method"] == "experimental/serverStatus" {
            self.quiescent = message["params"]["quiescent"] == true;
        }
        Ok(Some(message))
    }

    /// The result of a request (null if the server answered with an error).
    pub fn request(
        &mut self,
        method: &str,
        params: Value,
        limit: Duration,
    ) -> Result<Value, Problem> {
        self.next_id += 1;
        let id = self.next_id;
        self.send(json!({"id": id, "method": method, "params": params}))?;
        let deadline = Instant::now() + limit;
        loop {
            let Some(message) = self.next(deadline)? else {
                return Err(failed(format!(
                    "rust-analyzer gave no answer to {method} in {} s\n{}",
                    limit.as_secs(),
                    self.log()
                )));
            };
            if message["id"] == id && message.get("method").is_none() {
                return Ok(message.get("result").cloned().unwrap_or(Value::Null));
            }
        }
    }

    /// Waits until the server says that it has loaded the workspace, built
    /// what it needs and loaded the proc macros.
    pub fn wait_until_quiescent(&mut self, limit: Duration) -> Result<(), Problem> {
        let deadline = Instant::now() + limit;
        while !self.quiescent {
            if self.next(deadline)?.is_none() {
                return Err(failed(format!(
                    "rust-analyzer did not finish loading the workspace in {} s\n{}",
                    limit.as_secs(),
                    self.log()
                )));
            }
        }
        Ok(())
    }

    /// Ends the session as an editor does; kills a server that does not end.
    pub fn close(mut self) {
        let ended = self
            .request("shutdown", Value::Null, Duration::from_secs(10))
            .and_then(|_| self.notify("exit", Value::Null))
            .is_ok();
        let deadline = Instant::now() + Duration::from_secs(10);
        while ended && Instant::now() < deadline {
            if let Ok(Some(_)) = self.child.try_wait() {
                return;
            }
            thread::sleep(Duration::from_millis(50));
        }
        let _ = self.child.kill();
        let _ = self.child.wait();
    }
}

impl Drop for Session {
    fn drop(&mut self) {
        // A session ended by a failure: no server is left behind.
        if let Ok(None) = self.child.try_wait() {
            let _ = self.child.kill();
            let _ = self.child.wait();
        }
    }
}

/// The text of a hover's contents in any of the forms LSP allows.
pub fn hover_text(result: &Value) -> String {
    match &result["contents"] {
        Value::String(text) => text.clone(),
        Value::Array(parts) => parts
            .iter()
            .map(|part| {
                part.as_str().map_or_else(
                    || part["value"].as_str().unwrap_or("").to_string(),
                    String::from,
                )
            })
            .collect::<Vec<_>>()
            .join("\n"),
        contents => contents["value"].as_str().unwrap_or("").to_string(),
    }
}

#[cfg(test)]
mod tests {
    use super::{read_message, uri};
    use std::path::Path;

    #[test]
    fn framed_messages_and_uris() {
        let mut stream =
            &b"Content-Length: 8\r\nContent-Type: x\r\n\r\n{\"a\":1}\nContent-Length: 2\r\n\r\n"[..];
        assert_eq!(read_message(&mut stream), Some(serde_json::json!({"a": 1})));
        assert_eq!(read_message(&mut stream), None);
        assert_eq!(uri(Path::new("/a b/é.rs")), "file:///a%20b/%C3%A9.rs");
    }
}
