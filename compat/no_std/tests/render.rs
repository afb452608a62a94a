use lorewrit_compat_no_std::{render, BusError, Reading};

#[test]
fn renders_without_allocating() {
    let mut buffer = [0u8; 64];
    let reading = Reading { id: 3, value: -12, unit: "°C" };
    assert_eq!(render(&reading, &mut buffer), Ok("sensor 3 reads -12°C"));
    assert_eq!(render(&BusError::NoAck(0x2a), &mut buffer), Ok("bus error: device 0x2a did not answer"));
    assert_eq!(
        render(&BusError::ArbitrationLost { bits: 5 }, &mut buffer),
        Ok("bus error: arbitration lost after 5 bits"),
    );
    assert_eq!(render(&BusError::Stuck, &mut buffer), Ok("bus error: bus stuck low"));
}

#[test]
fn a_short_buffer_is_an_error_not_a_panic() {
    let mut buffer = [0u8; 8];
    assert!(render(&BusError::Stuck, &mut buffer).is_err());
}
