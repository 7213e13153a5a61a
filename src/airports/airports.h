// Public interface of src/airports: other folders include only this header.
#pragma once

