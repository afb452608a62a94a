/**
 * Stars are trimmed
 *   and lines joined {0}
 */
struct S(u8);
