//! Another compiler of this machine: the dumper and the core built by it, as
//! outdiff builds them, generate the same items and print the same
//! dump as the reference's compiler.

use super::targets::Target;
use super::{dump_matches, dumper, formats_are, Cxx, Notes, Work};
use crate::check::Outcome;

pub fn steps(work: &Work, row: &Target, notes: &mut Notes) -> Outcome {
    let dir = work.ctx.fresh_dir(&row.slug())?;
    let dumper = dumper(work, &Cxx::of(work.ctx, row)?, &dir, &[])?;
    formats_are(work.ctx, row, std::slice::from_ref(&dumper))?;
    dump_matches(work, row, &dumper, &dir, notes)
}
