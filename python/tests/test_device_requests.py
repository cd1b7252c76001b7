"""Functions 23, 22, 17, 43/14 and 8 against the pymodbus slave (ASCII on a pty)."""
from __future__ import annotations

import pytest

import quenda

BASIC = {"VendorName": "Example Vendor", "ProductCode": "EX-1", "MajorMinorRevision": "2.7"}
REGULAR = {**BASIC, "VendorUrl": "http://vendor.example", "ProductName": "Example meter",
           "ModelName": "M-100", "UserApplicationName": "bench"}
# Four private objects of 80 bytes: more than one answer holds ("more follows").
EXTENDED = {**REGULAR, **{f"{0x80 + k:#04x}": chr(ord("a") + k) * 80 for k in range(4)}}


@pytest.fixture()
def channel(pymodbus):
    _, device = pymodbus
    with quenda.serial(device, 115200, framing="ascii", channel=6, timeout=0.5,
                       retries=2) as channel:
        channel.open()
        yield channel


@pytest.mark.parametrize("category, object_id, expected", [
    ("basic", 0, BASIC),
    ("regular", 0, REGULAR),
    ("extended", 0, EXTENDED),
    ("object", 0x81, {"0x81": "b" * 80}),
])
def test_device_identification_by_name(channel, category, object_id, expected):
    assert channel.read_device_identification(category, object_id=object_id) == expected


def test_register_requests_and_the_slave_id(pymodbus, channel):
    slave, _ = pymodbus
    assert channel.read_write_registers(49, 3, 50, [0xBEEF, 7]) == [1049, 0xBEEF, 7]
    channel.mask_write_register(60, 0x00F2, 0x0025)
    assert channel.read_holding_registers(60, 1) == [0x0025]
    assert slave.area("registers")[49:51] == [0xBEEF, 7]
    assert channel.report_slave_id() == b"Example Vendor-EX-1-2.7\xff"
    assert channel.diagnostics(0, 0xA537) == 0xA537


def test_refusals_raise_with_the_librarys_words(channel):
    with pytest.raises(ValueError):
        channel.read_device_identification("everything")
    with pytest.raises(quenda.QuendaError) as refused:
        channel.diagnostics(1)
    assert refused.value.code == 24110
    assert "diagnostics" in refused.value.words
    with pytest.raises(quenda.QuendaError) as silent:
        channel.report_slave_id(slave=9)
    assert silent.value.code == 22120
    assert "slave 9" in silent.value.words
