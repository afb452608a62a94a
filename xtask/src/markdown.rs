//! The fenced blocks of markdown, where the README and the derive's
//! documentation show examples and what they print.

pub struct Block {
    /// The info string after the opening fence: `rust`, `text`, `rust,ignore`.
    pub info: String,
    pub lines: Vec<String>,
}

impl Block {
    /// The block's text, each line ended by a newline.
    pub fn text(&self) -> String {
        self.lines.iter().map(|line| format!("{line}\n")).collect()
    }
}

/// Every fenced block of `text`, in order. A fence is a line that starts
/// with three backticks; an unclosed block at the end is left out.
pub fn fenced_blocks(text: &str) -> Vec<Block> {
    let mut blocks = Vec::new();
    let mut inside: Option<Block> = None;
    for line in text.lines() {
        if let Some(info) = line.strip_prefix("```") {
            match inside.take() {
                Some(block) => blocks.push(block),
                None => {
                    inside = Some(Block {
                        info: info.trim().to_string(),
                        lines: Vec::new(),
                    })
                }
            }
        } else if let Some(block) = &mut inside {
            block.lines.push(line.to_string());
        }
    }
    blocks
}

/// The `n`-th block (from 1) whose info string is `info`.
pub fn nth_block<'a>(blocks: &'a [Block], info: &str, n: usize) -> Option<&'a Block> {
    blocks
        .iter()
        .filter(|block| block.info == info)
        .nth(n.checked_sub(1)?)
}

#[cfg(test)]
mod tests {
    use super::{fenced_blocks, nth_block};

    #[test]
    fn blocks_with_their_info_and_lines() {
        let text = "intro\n```rust\nfn main() {}\n```\nprose\n```text\na\n\nb\n```\n```rust,ignore\nx\n```\n```text\nunclosed\n";
        let blocks = fenced_blocks(text);
        let seen: Vec<(&str, String)> = blocks
            .iter()
            .map(|block| (block.info.as_str(), block.text()))
            .collect();
        assert_eq!(
            seen,
            [
                ("rust", "fn main() {}\n".to_string()),
                ("text", "a\n\nb\n".to_string()),
                ("rust,ignore", "x\n".to_string()),
            ]
        );
        assert_eq!(
            nth_block(&blocks, "text", 1).map(|b| b.lines.len()),
            Some(3)
        );
        assert!(nth_block(&blocks, "rust", 2).is_none());
        assert!(nth_block(&blocks, "rust", 0).is_none());
    }
}
