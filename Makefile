# Front end for the two set-up commands of README.md.
#   make run   installs the packages, builds and starts the recorder on the demo configuration
#   make test  installs the packages, builds and runs every test
#   make gui-sanitize  builds the program and the GUI tests under the address and the thread
#              sanitizer and runs the GUI tests in both (two more builds: kept out of CI's time)
.PHONY: run test packages build gui-sanitize

PRESET ?= default
BUILD_DIR := build
RUN_DIR := run

packages:
	bash scripts/install-packages.sh

build: packages
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET)

gui-sanitize: packages
	for preset in asan tsan; do \
		cmake --preset $$preset && cmake --build --preset $$preset --target gui_tests && \
		ctest --preset $$preset -L gui || exit 1; \
	done

# The demo runs in its own working directory, which holds its settings, log and recordings.
run: build
	bash scripts/prepare-run-directory.sh $(RUN_DIR)
	cd $(RUN_DIR) && if [ -n "$$DISPLAY" ]; then exec ../$(BUILD_DIR)/app/mirdal; \
	else exec ../$(BUILD_DIR)/app/mirdal --headless; fi
