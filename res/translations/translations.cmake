# vizpair_add_translations(TARGET): the English translation, from the strings of the sources
# (vizpair_en.ts, kept by lupdate) and of the command tables in res/ (vizpair_tables_en.ts), made
# into one .qm by Qt's lrelease (Debian qt6-l10n-tools) and compiled into TARGET as
# :/translations/vizpair_en.qm. ../../scripts/update-translations.sh brings both .ts files up to date.
find_program(VIZPAIR_LRELEASE NAMES lrelease lrelease-qt6
    HINTS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS} /usr/lib/qt6/bin REQUIRED)

function(vizpair_add_translations target)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/translations)
    set(ts ${PROJECT_SOURCE_DIR}/res/translations/vizpair_en.ts
        ${PROJECT_SOURCE_DIR}/res/translations/vizpair_tables_en.ts)
    add_custom_command(OUTPUT ${dir}/vizpair_en.qm
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${VIZPAIR_LRELEASE} -silent ${ts} -qm ${dir}/vizpair_en.qm
        DEPENDS ${ts}
        COMMENT "Building the English translation")
    file(WRITE ${dir}/translations.qrc
        "<RCC><qresource prefix=\"/translations\"><file>vizpair_en.qm</file></qresource></RCC>\n")
    add_custom_command(OUTPUT ${dir}/qrc_translations.cpp
        COMMAND Qt6::rcc --name translations --output ${dir}/qrc_translations.cpp ${dir}/translations.qrc
        DEPENDS ${dir}/translations.qrc ${dir}/vizpair_en.qm
        WORKING_DIRECTORY ${dir})
    set_source_files_properties(${dir}/qrc_translations.cpp PROPERTIES SKIP_AUTOGEN ON)
    target_sources(${target} PRIVATE ${dir}/qrc_translations.cpp)
endfunction()
