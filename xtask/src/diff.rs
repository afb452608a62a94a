//! Two texts, line by line: what a check shows when what it got is not
//! what it expected.

/// Lines shown around each change.
const CONTEXT: usize = 2;
/// A longer diff is cut, saying how much more there is.
const MAX_LINES: usize = 80;

/// `None` when the texts are equal; else a unified diff of their lines
/// (`-` for `old`'s, `+` for `new`'s), each line indented for a report.
pub fn diff(old_name: &str, old: &str, new_name: &str, new: &str) -> Option<String> {
    if old == new {
        return None;
    }
    let a: Vec<&str> = old.lines().collect();
    let b: Vec<&str> = new.lines().collect();
    // The longest common subsequence, from the ends: lcs[i][j] for a[i..], b[j..].
    let mut lcs = vec![vec![0usize; b.len() + 1]; a.len() + 1];
    for i in (0..a.len()).rev() {
        for j in (0..b.len()).rev() {
            lcs[i][j] = if a[i] == b[j] {
                lcs[i + 1][j + 1] + 1
            } else {
                lcs[i + 1][j].max(lcs[i][j + 1])
            };
        }
    }
    let mut edits: Vec<(char, &str)> = Vec::new();
    let (mut i, mut j) = (0, 0);
    while i < a.len() || j < b.len() {
        if i < a.len() && j < b.len() && a[i] == b[j] {
            edits.push((' ', a[i]));
            i += 1;
            j += 1;
        } else if j < b.len() && (i == a.len() || lcs[i][j + 1] > lcs[i + 1][j]) {
            edits.push(('+', b[j]));
            j += 1;
        } else {
            edits.push(('-', a[i]));
            i += 1;
        }
    }
    if edits.iter().all(|(kind, _)| *kind == ' ') {
        // Only line endings differ.
        edits.push(('~', "(the texts differ in their line endings only)"));
    }
    let near_change = |at: usize| {
        let from = at.saturating_sub(CONTEXT);
        let to = (at + CONTEXT + 1).min(edits.len());
        edits[from..to].iter().any(|(kind, _)| *kind != ' ')
    };
    let mut lines = vec![format!("--- {old_name}"), format!("+++ {new_name}")];
    let mut skipped = false;
    for (at, (kind, line)) in edits.iter().enumerate() {
        if near_change(at) {
            if skipped {
                lines.push("...".into());
                skipped = false;
            }
            lines.push(format!("{kind}{line}"));
        } else {
            skipped = true;
        }
    }
    if skipped {
        lines.push("...".into());
    }
    let more = lines.len().saturating_sub(MAX_LINES);
    lines.truncate(MAX_LINES);
    if more > 0 {
        lines.push(format!("... {more} more lines"));
    }
    Some(lines.iter().map(|line| format!("    | {line}\n")).collect())
}

#[cfg(test)]
mod tests {
    use super::diff;

    #[test]
    fn changed_lines_with_their_context() {
        assert_eq!(diff("a", "x\ny\n", "b", "x\ny\n"), None);
        let shown = diff(
            "a",
            "1\n2\n3\n4\n5\n6\n7\n",
            "b",
            "1\n2\n3\nfour\n5\n6\n7\n",
        )
        .unwrap();
        assert_eq!(
            shown,
            "    | --- a\n    | +++ b\n    | ...\n    |  2\n    |  3\n    | -4\n    | +four\n    |  5\n    |  6\n    | ...\n"
        );
        assert!(diff("a", "x\n", "b", "x").unwrap().contains("line endings"));
    }
}
