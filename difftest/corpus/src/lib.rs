//! Never compiled: this package only names the corpus crates.
