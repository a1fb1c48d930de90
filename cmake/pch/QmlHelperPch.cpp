// The one source of jukora_qml_plugin_pch and jukora_qml_loader_pch, the targets
// that make the precompiled headers of Qt's generated QML module objects
// (see cmake/Jukora.cmake).
