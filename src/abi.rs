//! The C ABI, mirrored from `core/include/lorewrit/abi.h`: the one Rust copy
//! of its records, shared by the crate and the differential tester.
//!
//! `LwOp::span` is where a new token stands. For `LW_OP_IDENT` and
//! `LW_OP_PUNCT`, `arg` is the span whose name resolution the token takes, in
//! the same encoding (input index or `LW_SPAN_*`); the core sets
//! `arg = span` for an ordinary token.

#![allow(dead_code)] // each includer uses its own part of the ABI

pub const LW_TOKEN_GROUP: u8 = 0;
pub const LW_TOKEN_IDENT: u8 = 1;
pub const LW_TOKEN_PUNCT: u8 = 2;
pub const LW_TOKEN_LITERAL: u8 = 3;

pub const LW_DELIMITER_PARENTHESIS: u8 = 0;
pub const LW_DELIMITER_BRACE: u8 = 1;
pub const LW_DELIMITER_BRACKET: u8 = 2;
pub const LW_DELIMITER_NONE: u8 = 3;

pub const LW_SPACING_ALONE: u8 = 0;
pub const LW_SPACING_JOINT: u8 = 1;

pub const LW_OP_COPY: u8 = 0;
pub const LW_OP_IDENT: u8 = 1;
pub const LW_OP_PUNCT: u8 = 2;
pub const LW_OP_STRING: u8 = 3;
pub const LW_OP_GROUP: u8 = 4;

pub const LW_SPAN_CALL_SITE: u32 = 0xFFFF_FFFF;
pub const LW_SPAN_MIXED_SITE: u32 = 0xFFFF_FFFE;
pub const LW_SPAN_MIXED_RESOLUTION: u32 = 0x8000_0000;

pub const LW_STATUS_TOKENS: u32 = 0;
pub const LW_STATUS_ABORT: u32 = 1;

#[repr(C)]
pub struct LwToken {
    pub kind: u8,
    pub detail: u8,
    pub reserved: u16,
    pub count: u32,
    pub text_offset: u32,
    pub text_len: u32,
}

#[repr(C)]
pub struct LwOp {
    pub kind: u8,
    pub detail: u8,
    pub reserved: u16,
    pub span: u32,
    pub arg: u32,
    pub text_offset: u32,
    pub text_len: u32,
}

#[repr(C)]
pub struct LwOutput {
    pub status: u32,
    pub ops: *const LwOp,
    pub op_count: usize,
    pub text: *const u8,
    pub text_len: usize,
    pub owner: *mut core::ffi::c_void,
}

/// An entry point of the core's shape, and the function releasing its output.
pub type Entry = unsafe extern "C" fn(*const LwToken, usize, *const u8, usize, *mut LwOutput);
pub type Free = unsafe extern "C" fn(*mut LwOutput);

extern "C" {
    pub fn lw_derive_display(
        tokens: *const LwToken,
        token_count: usize,
        text: *const u8,
        text_len: usize,
        out: *mut LwOutput,
    );
    pub fn lw_output_free(out: *mut LwOutput);
}

/// Byte offset of a field, for the layout checks below (`offset_of!` is
/// newer than the crate's minimum Rust).
macro_rules! offset {
    ($record:ty, $field:ident) => {{
        let record = core::mem::MaybeUninit::<$record>::uninit();
        let base = record.as_ptr();
        // SAFETY: only the field's address is formed, inside the same
        // allocation; nothing uninitialised is read.
        unsafe { core::ptr::addr_of!((*base).$field).cast::<u8>().offset_from(base.cast::<u8>()) }
    }};
}

// The header's layouts, checked at compile time; the core asserts the same.
const _: () = {
    use core::mem::{align_of, size_of};
    assert!(size_of::<LwToken>() == 16 && align_of::<LwToken>() == 4);
    assert!(offset!(LwToken, kind) == 0);
    assert!(offset!(LwToken, detail) == 1);
    assert!(offset!(LwToken, reserved) == 2);
    assert!(offset!(LwToken, count) == 4);
    assert!(offset!(LwToken, text_offset) == 8);
    assert!(offset!(LwToken, text_len) == 12);

    assert!(size_of::<LwOp>() == 20 && align_of::<LwOp>() == 4);
    assert!(offset!(LwOp, kind) == 0);
    assert!(offset!(LwOp, detail) == 1);
    assert!(offset!(LwOp, reserved) == 2);
    assert!(offset!(LwOp, span) == 4);
    assert!(offset!(LwOp, arg) == 8);
    assert!(offset!(LwOp, text_offset) == 12);
    assert!(offset!(LwOp, text_len) == 16);

    // uint32_t, then pointers and sizes at their natural alignment.
    let word = size_of::<usize>() as isize;
    assert!(size_of::<usize>() == size_of::<*const u8>());
    assert!(size_of::<LwOutput>() == 6 * size_of::<usize>());
    assert!(offset!(LwOutput, status) == 0);
    assert!(offset!(LwOutput, ops) == word);
    assert!(offset!(LwOutput, op_count) == 2 * word);
    assert!(offset!(LwOutput, text) == 3 * word);
    assert!(offset!(LwOutput, text_len) == 4 * word);
    assert!(offset!(LwOutput, owner) == 5 * word);
};
