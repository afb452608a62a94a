//! A `#![no_std]` library without `alloc`: `std` is not even nameable here,
//! so the generated code builds only if it uses `core` alone.
#![no_std]
#![deny(warnings)]

use core::fmt::{self, Write};
use lorewrit::Display;

/// sensor {id} reads {value}{unit}
#[derive(Display, Clone, Copy)]
pub struct Reading<U> {
    pub id: u8,
    pub value: i16,
    pub unit: U,
}

/// bus error
#[derive(Display, Debug, Clone, Copy, PartialEq, Eq)]
#[prefix_enum_doc_attributes]
pub enum BusError {
    /// device {0:#04x} did not answer
    NoAck(u8),
    /// arbitration lost after {bits} bits
    ArbitrationLost { bits: u8 },
    /// bus stuck low
    Stuck,
}

/// An error that cannot happen.
#[derive(Display, Debug)]
pub enum Never {}

/// Writes `value` into `buffer` without allocating and returns the text.
///
/// # Errors
///
/// `fmt::Error` when the text does not fit.
pub fn render<'b>(value: &dyn fmt::Display, buffer: &'b mut [u8]) -> Result<&'b str, fmt::Error> {
    struct Cursor<'c> {
        buffer: &'c mut [u8],
        len: usize,
    }
    impl Write for Cursor<'_> {
        fn write_str(&mut self, text: &str) -> fmt::Result {
            let end = self.len.checked_add(text.len()).ok_or(fmt::Error)?;
            let slot = self.buffer.get_mut(self.len..end).ok_or(fmt::Error)?;
            slot.copy_from_slice(text.as_bytes());
            self.len = end;
            Ok(())
        }
    }
    let mut cursor = Cursor { buffer, len: 0 };
    write!(cursor, "{value}")?;
    let Cursor { buffer, len } = cursor;
    core::str::from_utf8(&buffer[..len]).map_err(|_| fmt::Error)
}
