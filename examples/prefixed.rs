//! An enum whose own doc comment is written in front of every variant's text,
//! with `#[prefix_enum_doc_attributes]`. The enum's text is written inside
//! each variant's arm, so it can name a field that every variant has.
//!
//! Run with `cargo run --example prefixed`.

use lorewrit::Display;

/// cannot upload `{name}`
#[derive(Debug, Display)]
#[prefix_enum_doc_attributes]
pub enum UploadError {
    /// the file is {size} bytes, the limit is {limit}
    TooLarge { name: String, size: u64, limit: u64 },
    /// the server answered {status}
    Rejected { name: String, status: u16 },
    /// the connection dropped after {sent} of {size} bytes
    Interrupted { name: String, sent: u64, size: u64 },
}

/// backup failed
#[derive(Debug, Display)]
#[prefix_enum_doc_attributes]
pub enum BackupError {
    /// no space left on {0}
    NoSpace(&'static str),
    /// snapshot {0} is locked by process {1}
    Locked(u32, u32),
    /// interrupted
    Interrupted,
}

fn main() {
    let uploads = [
        UploadError::TooLarge { name: "video.mp4".into(), size: 3_000_000_000, limit: 2_147_483_648 },
        UploadError::Rejected { name: "notes.txt".into(), status: 403 },
        UploadError::Interrupted { name: "photo.jpg".into(), sent: 512, size: 2048 },
    ];
    for error in &uploads {
        println!("{error}");
    }
    for error in [BackupError::NoSpace("sdb1"), BackupError::Locked(7, 4121), BackupError::Interrupted] {
        println!("{error}");
    }
}
