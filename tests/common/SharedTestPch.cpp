// The one source of jukora_test_pch, the target that makes the precompiled
// header every test executable reuses (see cmake/Jukora.cmake).
